#include "desktop/shell/bridge/bridge_script.hpp"

namespace corvane::shell {

// window.__CORVANE__, frozen and not replaceable:
//   invoke(command, args) -> Promise: a backend command; resolves with its result, rejects with
//       the AppError record, or with a plain string when the call itself failed.
//   shell(operation, args) -> Promise: a granted shell operation (folder picker, settings store).
//   createChannel(onMessage) -> id: a channel for "progress_channel"; messages are handed to
//       onMessage one by one, in the order the backend posted them.
// Requests and replies cross as JSON text: objects handed across the message bridge would not
// keep their key order.
std::string_view bridge_script() {
    return R"js((() => {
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

  function deliver(id, text) {
    const onMessage = channels.get(id);
    if (!onMessage) return false;
    for (const message of JSON.parse(text)) {
      try {
        onMessage(message);
      } catch (error) {
        console.error(error);
      }
    }
    return true;
  }

  const bridge = {
    invoke(command, args) {
      return send("invoke", command, args);
    },
    shell(operation, args) {
      return send("shell", operation, args);
    },
    createChannel(onMessage) {
      if (typeof onMessage !== "function") {
        throw new TypeError("createChannel needs a message handler function");
      }
      const id = nextChannel++;
      channels.set(id, onMessage);
      return id;
    },
  };
  Object.defineProperty(bridge, "__deliver", { value: deliver });
  Object.defineProperty(window, "__CORVANE__", { value: Object.freeze(bridge), enumerable: true });
})();
)js";
}

}  // namespace corvane::shell
