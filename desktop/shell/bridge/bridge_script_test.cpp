#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <string>
#include <string_view>

#include "backend/glib/glib_handles.hpp"
#include "desktop/shell/bridge/bridge_script.hpp"

namespace corvane::shell {
namespace {

// What the bridge script touches of a window: the message port it posts to, CustomEvent and
// dispatchEvent, which here notes every event the window gets.
constexpr std::string_view kWindow = R"js(
globalThis.window = globalThis;
window.webkit = { messageHandlers: { corvane: { postMessage() { return "{}"; } } } };
globalThis.CustomEvent = class {
  constructor(type, init) { this.type = type; this.detail = init.detail; }
};
globalThis.announced = [];
window.dispatchEvent = (event) => { announced.push({ type: event.type, detail: event.detail }); return true; };
)js";

// Two channels of each kind get a batch, and a batch for a channel that does not exist is
// dropped; the answer is what the handlers got and what the window was told.
constexpr std::string_view kDeliveries = R"js(
const lines = [];
const messages = [];
const lineChannel = __CORVANE__.createLineChannel((text) => lines.push(text));
const messageChannel = __CORVANE__.createChannel((message) => messages.push(message));
const delivered = [
  __CORVANE__.__deliver(lineChannel, '{"type":"progress","files":1}\n{"type":"completed"}'),
  __CORVANE__.__deliver(messageChannel, '{"type":"started"}\n{"type":"progress","files":2}'),
  __CORVANE__.__deliver(99, '{"type":"started"}'),
];
JSON.stringify({ delivered, lines, messages, announced });
)js";

// Runs the bridge script in JavaScriptCore, in a context of its own.
class ScriptRun {
public:
    explicit ScriptRun(bool automation) : context_(gobject_ptr<JSCContext>::adopt(jsc_context_new())) {
        evaluate(kWindow);
        evaluate(bridge_script(automation));
    }

    // The result as text, or the exception the code threw.
    std::string evaluate(std::string_view code) {
        auto value = gobject_ptr<JSCValue>::adopt(
            jsc_context_evaluate(context_.get(), code.data(), static_cast<gssize>(code.size())));
        if (JSCException* exception = jsc_context_get_exception(context_.get())) {
            std::string text = std::string("threw: ") + jsc_exception_get_message(exception);
            jsc_context_clear_exception(context_.get());
            return text;
        }
        g_chars text(jsc_value_to_string(value.get()));
        return text.get();
    }

private:
    gobject_ptr<JSCContext> context_;
};

TEST(BridgeScript, OnlyTheAutomationBuildAnnouncesChannelBatches) {
    constexpr std::string_view handed_on =
        R"({"delivered":[true,true,false],"lines":["{\"type\":\"progress\",\"files\":1}\n{\"type\":\"completed\"}"],)"
        R"("messages":[{"type":"started"},{"type":"progress","files":2}],)";
    struct Case {
        bool automation;
        std::string announced;
    };
    for (const auto& c : {
             Case{false, R"("announced":[]})"},
             Case{true,
                  R"("announced":[{"type":"corvane-channel-batch","detail":{"channel":1,)"
                  R"("text":"{\"type\":\"progress\",\"files\":1}\n{\"type\":\"completed\"}"}},)"
                  R"({"type":"corvane-channel-batch","detail":{"channel":2,)"
                  R"("text":"{\"type\":\"started\"}\n{\"type\":\"progress\",\"files\":2}"}}]})"},
         }) {
        ScriptRun run(c.automation);
        // Both builds hand every batch on alike; the automation build then tells the window.
        EXPECT_EQ(run.evaluate(kDeliveries), std::string(handed_on) + c.announced) << c.automation;
        // The shipped script does not even name the event.
        EXPECT_EQ(bridge_script(c.automation).contains("corvane-channel-batch"), c.automation);
    }
}

}  // namespace
}  // namespace corvane::shell
