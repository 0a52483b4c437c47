/*
 * Builds the shell configuration from constants and the embedded page, either directly or on a
 * thread with a stack of fixed size. The threaded way passes one Assembly to the new thread, which
 * fills it, and reads it only after the join, so no lock is needed.
 */
#include "desktop/main/app_context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "desktop/shell/assets/page_assets.hpp"
#include "desktop/shell/bridge/permissions.hpp"

namespace corvane::app {
namespace {

constexpr std::size_t kStackSize = 8 * 1024 * 1024;

// Starts as an error, so a result that was never filled in cannot pass for a configuration.
struct Assembly {
    std::expected<shell::AppConfig, std::string> result = std::unexpected("not assembled");
};

void* assemble(void* data) {
    auto* assembly = static_cast<Assembly*>(data);
    // An exception leaving a thread's start function would end the program, so it is turned into
    // text here.
    try {
        assembly->result = assemble_app_config();
    } catch (const std::exception& e) {
        assembly->result = std::unexpected(std::string(e.what()));
    }
    return nullptr;
}

}  // namespace

shell::AppConfig assemble_app_config() {
    shell::AppConfig config{
        .product_name = kProductName,
        .version = kVersion,
        .identifier = kIdentifier,
        .window =
            {
                .label = "main",
                .title = kProductName,
                .entry_document = "index.html",
                .width = 1280,
                .height = 820,
                .min_width = 960,
                .min_height = 640,
                .resizable = true,
                .decorated = true,
            },
        .assets = shell::page_assets(),
        .granted_operations = shell::granted_operations(),
    };
    // Checked at start-up, so a missing entry document fails here and not as an empty window.
    if (shell::find_asset(config.assets, "/" + config.window.entry_document) == nullptr) {
        throw std::runtime_error("the embedded page has no " + config.window.entry_document);
    }
    return config;
}

std::expected<shell::AppConfig, std::string> assemble_on_own_thread() {
    Assembly assembly;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackSize);
    pthread_t thread;
    int created = pthread_create(&thread, &attributes, assemble, &assembly);
    pthread_attr_destroy(&attributes);
    if (created != 0) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        std::exit(101);
    }
    // The thread writes into `assembly` on this stack, so this function must not return before it
    // ends.
    pthread_join(thread, nullptr);
    return std::move(assembly.result);
}

}  // namespace corvane::app
