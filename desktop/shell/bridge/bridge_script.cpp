#include "desktop/shell/bridge/bridge_script.hpp"

namespace corvane::shell {
namespace {

// window.__CORVANE__, frozen and not replaceable:
//   invoke(command, args) -> Promise: a backend command; resolves with its result, rejects with
//       the AppError record, or with a plain string when the call itself failed.
//   shell(operation, args) -> Promise: a granted shell operation (dialogs, settings store).
//   createChannel(onMessage) -> id: a channel for "progress_channel"; messages are handed to
//       onMessage one by one, in the order the backend posted them.
//   createLineChannel(onLines) -> id: the same, but each batch is handed over as it arrived: one
//       text with a message's compact JSON on each line, in posted order. The page then reads
//       only the messages it needs (a scan's progress messages replace each other).
// Requests and replies cross as JSON text: objects handed across the message bridge would not
// keep their key order.
// The text is cut where deliver() ends a batch: the automation build's announcement goes there.
constexpr std::string_view kUpToBatchEvent = R"js((() => {
  "use strict";
  if (window.__CORVANE__) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers.corvane;
  if (!port) return;

  const channels = new Map();
  let nextChannel = 1;

  function describe(error) {
    return String(error && error.message ? error.message : error);
  }

  function send(kind, name, args) {
    if (typeof name !== "string") {
      return Promise.reject(`the ${kind === "invoke" ? "command" : "operation"} name must be a string`);
    }
    let argsText;
    try {
      argsText = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(`the arguments of ${name} cannot be written as JSON: ${describe(error)}`);
    }
    let reply;
    try {
      reply = port.postMessage(JSON.stringify({ kind, name, args: argsText }));
    } catch (error) {
      return Promise.reject(describe(error));
    }
    return Promise.resolve(reply).then(
      (text) => {
        const answer = JSON.parse(text);
        if (answer.status === "ok") return answer.body;
        throw answer.body;
      },
      (error) => {
        throw describe(error);
      });
  }

  function handOn(channel, text) {
    if (channel.lines) {
      channel.handler(text);
      return;
    }
    for (let start = 0; start < text.length; ) {
      let end = text.indexOf("\n", start);
      if (end < 0) end = text.length;
      try {
        channel.handler(JSON.parse(text.slice(start, end)));
      } catch (error) {
        console.error(error);
      }
      start = end + 1;
    }
  }

  function deliver(id, text) {
    const channel = channels.get(id);
    if (!channel) return false;
    try {
      handOn(channel, text);
    } catch (error) {
      console.error(error);
    }
)js";

// The automation build's line in deliver(): after each batch the window gets a
// "corvane-channel-batch" event whose detail holds the channel id and the batch's text, so the
// end-to-end probe sees every message that reached the page. The shipped program leaves it out:
// nothing of the page listens, and every batch would build an event for no one.
constexpr std::string_view kBatchEvent = R"js(    window.dispatchEvent(new CustomEvent("corvane-channel-batch", { detail: { channel: id, text } }));
)js";

constexpr std::string_view kAfterBatchEvent = R"js(    return true;
  }

  function addChannel(handler, lines) {
    if (typeof handler !== "function") {
      throw new TypeError("a channel needs a handler function");
    }
    const id = nextChannel++;
    channels.set(id, { handler, lines });
    return id;
  }

  const bridge = {
    invoke(command, args) {
      return send("invoke", command, args);
    },
    shell(operation, args) {
      return send("shell", operation, args);
    },
    createChannel(onMessage) {
      return addChannel(onMessage, false);
    },
    createLineChannel(onLines) {
      return addChannel(onLines, true);
    },
  };
  Object.defineProperty(bridge, "__deliver", { value: deliver });
  Object.defineProperty(window, "__CORVANE__", { value: Object.freeze(bridge), enumerable: true });
})();
)js";

}  // namespace

std::string bridge_script(bool automation) {
    std::string script(kUpToBatchEvent);
    if (automation) {
        script += kBatchEvent;
    }
    script += kAfterBatchEvent;
    return script;
}

}  // namespace corvane::shell
