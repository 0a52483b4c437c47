/*
 * Carries calls from the page to the backend and their answers back. attach installs the script
 * and the signal handlers; from then on a message passes the origin and string checks in
 * on_message, is parsed in handle, and goes to the shell operations or to the worker pool. A
 * shared PendingReply travels with the call's callback and sends the answer when it arrives.
 * Signal handlers and channel resolvers hold a plain pointer to the Bridge, so it must outlive
 * them.
 */
#include "desktop/shell/bridge/bridge.hpp"

#include <memory>
#include <string>

#include "desktop/shell/assets/asset_scheme.hpp"
#include "desktop/shell/bridge/bridge_protocol.hpp"
#include "desktop/shell/bridge/bridge_script.hpp"
#include "desktop/shell/bridge/command_runner.hpp"
#include "desktop/shell/bridge/page_origin.hpp"
#include "backend/glib/glib_handles.hpp"

namespace corvane::shell {
namespace {

using desktop::CommandResult;
using reply_handle = handle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using user_script_handle = handle<WebKitUserScript, webkit_user_script_unref>;

}  // namespace

// One page call waiting for its answer. Answered once, on the main thread.
class PendingReply {
public:
    // Takes its own references to both objects, since a command answers after the signal handler
    // that lent them has returned.
    PendingReply(JSCContext* context, WebKitScriptMessageReply* reply)
        : context_(gobject_ptr<JSCContext>::retain(context)), reply_(webkit_script_message_reply_ref(reply)) {}

    void answer(const CommandResult& result) {
        auto text = bridge_reply(result);
        auto value = gobject_ptr<JSCValue>::adopt(jsc_value_new_string(context_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_.get(), value.get());
    }

private:
    gobject_ptr<JSCContext> context_;
    reply_handle reply_;
};

Bridge::Bridge(CommandHandler commands, ShellOperations& operations, ChannelHub& channels, WorkerPool& pool)
    : commands_(std::move(commands)), operations_(operations), channels_(channels), pool_(pool) {}

void Bridge::attach(WebKitWebView* view, WebKitUserContentManager* manager, bool automation) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    // The bridge object goes into the page's own documents alone.
    const std::string own_documents = std::string(kPageOrigin) + "/*";
    const char* const allowed[] = {own_documents.c_str(), nullptr};
    auto script = bridge_script(automation);
    user_script_handle user_script(webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr));
    webkit_user_content_manager_add_script(manager, user_script.get());
    std::string signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
    // Connected before the handler is registered, so that no message can arrive while nothing
    // listens.
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, std::string(kBridgeHandlerName).c_str(), nullptr);
}

void Bridge::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    // The flag changes only at commit: until then the previous document is still in place, and its
    // requests are judged by its own origin. A null URI counts as foreign.
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(view);
        static_cast<Bridge*>(self)->own_document_ = uri != nullptr && within_origin(uri, kPageOrigin);
    }
}

// TRUE tells WebKit that the reply is taken care of, whether it was answered here or will be later
// through the held reference.
gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self) {
    if (!static_cast<Bridge*>(self)->own_document_) {
        PendingReply(jsc_value_get_context(value), reply)
            .answer({CommandResult::Kind::fail, "the bridge answers the application's own page alone"});
        return TRUE;
    }
    // The bridge object posts text alone. This error reply rejects the page's promise directly,
    // without a status record.
    if (!jsc_value_is_string(value)) {
        webkit_script_message_reply_return_error_message(reply, "the bridge takes JSON text");
        return TRUE;
    }
    g_chars text(jsc_value_to_string(value));
    static_cast<Bridge*>(self)->handle(text.get(), std::make_shared<PendingReply>(jsc_value_get_context(value), reply));
    return TRUE;
}

void Bridge::handle(std::string_view text, std::shared_ptr<PendingReply> pending) {
    auto request = parse_bridge_request(text);
    if (!request) {
        pending->answer({CommandResult::Kind::fail, request.error()});
        return;
    }
    if (request->kind == BridgeRequest::Kind::shell) {
        // The callback holds a share of the pending reply, which keeps it alive if the operation
        // finishes after handle returns.
        operations_.run(request->name, request->args, [pending](CommandResult result) { pending->answer(result); });
        return;
    }
    // Travels with the command to a pool thread, so channels_.open can be called off the main
    // thread.
    desktop::ChannelResolver resolve = [this](const rapidjson::Value& id) { return channels_.open(id); };
    run_command(pool_, commands_, std::move(resolve), std::move(request->name), std::move(request->args),
                [pending = std::move(pending)](const CommandResult& result) { pending->answer(result); });
}

}  // namespace corvane::shell
