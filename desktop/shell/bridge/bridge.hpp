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

    // Injects the bridge object into the page's own documents and listens to their requests.
    // Requests are answered while the view's committed document is of the page's origin
    // (corvane://app): WebKit does not tell which frame sent a message, so the page's policy
    // keeps frames of other origins out. `automation` (the automation build) adds the
    // channel-batch event for the end-to-end probe.
    void attach(WebKitWebView* view, WebKitUserContentManager* manager, bool automation);

private:
    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);
    void handle(std::string_view text, std::shared_ptr<PendingReply> pending);

    CommandHandler commands_;
    ShellOperations& operations_;
    ChannelHub& channels_;
    WorkerPool& pool_;
    bool own_document_ = false;  // the committed document is of the page's origin
};

}  // namespace corvane::shell
