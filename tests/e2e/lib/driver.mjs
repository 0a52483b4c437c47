// Starts the application under WebKitWebDriver and hands back a WebDriver session on its window.
//
// What works with WebKitWebDriver (webkit2gtk-driver) and a GTK 4 + WebKitGTK 6.0 program, run as
// root under `xvfb-run -a` without a window manager:
//   - the driver is started on a free port; the session is created with the capabilities
//     {"webkitgtk:browserOptions": {"binary": <program>, "args": []}} and no browserName (so
//     selenium's Builder is bypassed: WebDriver.createSession on an http.Executor);
//   - the program inherits the driver's environment: XDG_CONFIG_HOME, XDG_DATA_HOME and DISPLAY
//     set when the driver is spawned reach the application;
//   - find, text, element rects, execute (sync and async), window rect get and set, screenshots of
//     the web view, and alerts: a window.confirm() shows up as an alert whose text can be read and
//     which can be accepted or dismissed;
//   - element click, send-keys and actions answer "unsupported operation": click through script
//     (element.click()), and start anything that opens a dialog from a timer so that the script
//     returns before the page blocks on the question (real X input with xdotool, the window at
//     0,0, would also do);
//   - quitting the session ends the program; its "delete session" may answer "no such window",
//     which is harmless and ignored.
import { spawn } from "node:child_process";
import net from "node:net";
import { WebDriver } from "selenium-webdriver";
import http from "selenium-webdriver/http/index.js";

const DRIVER = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForDriver(url, child) {
  const deadline = Date.now() + 15000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with status ${child.exitCode}`);
    try {
      const response = await fetch(`${url}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`WebKitWebDriver did not answer at ${url}`);
}

// Starts the driver with the given environment and opens one session on `binary`.
// Returns { driver, driverProcess, close }.
export async function startSession({ binary, env, args = [] }) {
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driverProcess = spawn(DRIVER, [`--port=${port}`], {
    env,
    stdio: ["ignore", "inherit", "inherit"],
  });
  try {
    await waitForDriver(url, driverProcess);
    const capabilities = { "webkitgtk:browserOptions": { binary, args } };
    const driver = WebDriver.createSession(new http.Executor(new http.HttpClient(url)), capabilities);
    await driver.getSession();
    const close = async () => {
      try {
        await driver.quit();
      } catch {
        // "no such window" from the closing view: the program is gone all the same
      }
      await stopProcess(driverProcess);
    };
    return { driver, driverProcess, close };
  } catch (error) {
    await stopProcess(driverProcess);
    throw error;
  }
}

function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
    child.once("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill("SIGTERM");
  });
}
