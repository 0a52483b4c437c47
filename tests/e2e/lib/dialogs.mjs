// The native file dialogs of the application, answered through the X display.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { WAIT_MS } from "./app.mjs";

// Types into the native file dialog titled `title`: the location, then Enter. No window manager
// runs under the virtual display, so the dialog gets the keyboard directly once it is shown.
export async function answerFileDialog(title, file) {
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));
  const deadline = Date.now() + WAIT_MS;
  let focused = false;
  while (!focused && Date.now() < deadline) {
    try {
      const shown = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { encoding: "utf8" }).trim().split("\n");
      execFileSync("xdotool", ["windowfocus", "--sync", shown[0]], { stdio: "ignore" });
      focused = true;
    } catch {
      await pause(200);
    }
  }
  assert.ok(focused, `the "${title}" dialog did not show`);
  await pause(500);
  execFileSync("xdotool", ["key", "ctrl+l"]);
  await pause(500);
  execFileSync("xdotool", ["type", "--delay", "20", file]);
  await pause(500);
  execFileSync("xdotool", ["key", "Return"]);
}
