// The page's command bridge: requests arrive on the main thread through a script-message
// handler with reply; commands run on the worker pool, shell operations on the main thread, and
// every answer goes back to the page on the main thread.
#pragma once

#include <memory>

#include <webkit/webkit.h>

#include "desktop/shell/app_config.hpp"
#include "desktop/shell/bridge/shell_operations.hpp"
#include "desktop/shell/bridge/worker_pool.hpp"
#include "desktop/shell/channels/page_channels.hpp"

namespace corvane::shell {

class PendingReply;

class Bridge {
public:
    Bridge(CommandHandler commands, ShellOperations& operations, ChannelHub& channels, WorkerPool& pool);
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Injects the bridge object into every document and listens to its requests. `automation`
    // (the automation build) adds the channel-batch event for the end-to-end probe.
    void attach(WebKitUserContentManager* manager, bool automation);

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    void handle(std::string_view text, std::shared_ptr<PendingReply> pending);

    CommandHandler commands_;
    ShellOperations& operations_;
    ChannelHub& channels_;
    WorkerPool& pool_;
};

}  // namespace corvane::shell
