// The running application seen as a user sees it: the page in its window, read and clicked
// through WebDriver. Reads go through small in-page scripts (textContent, not the rendered
// upper-case headings); clicks through element.click(), since this WebDriver has no native click.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { execFileSync } from "node:child_process";
import { until } from "selenium-webdriver";
import { startSession } from "./driver.mjs";

// How long a step may take before it counts as failed: generous, since the machine that runs the
// suite may be busy with other builds.
export const WAIT_MS = 20000;

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, "../../..");

export function automationBinary() {
  const fromEnv = process.env.CORVANE_AUTOMATION_BINARY;
  if (fromEnv) return fromEnv;
  for (const candidate of ["build/debug/desktop/corvane-automation", "build/debug/desktop/main/corvane-automation"]) {
    const file = path.join(repoRoot, candidate);
    if (fs.existsSync(file)) return file;
  }
  throw new Error("set CORVANE_AUTOMATION_BINARY to the built corvane-automation executable");
}

export function artifactsDir() {
  const dir = process.env.CORVANE_E2E_ARTIFACTS ?? path.join(repoRoot, "tests", "artifacts");
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// Installed in the page once it is up. The application's bridge object is frozen, so the probes
// sit one step below it: the message port it posts its requests to (every command the page sends,
// with its arguments) and the batches of scan events the application hands to it (every event
// that reached the page, by type; the time of the last one and the summary of the final one).
// They also note each class of interest that was ever put into the document (a running scan can
// end before a poll would see its progress view).
function installProbes() {
  if (window.__e2e) return true;
  const port = window.__CORVANE__ && window.webkit?.messageHandlers?.corvane;
  if (!port) return false;
  // `held` keeps back the queries of every scan but one (`heldExcept`) until released: the page
  // then waits for a scan's results as it would on a slow disk.
  const probe = { calls: [], events: 0, eventTypes: {}, lastEventAt: null, summary: null, seen: {}, heldExcept: null, held: [] };
  const parse = JSON.parse;
  const post = port.postMessage.bind(port);
  port.postMessage = (text) => {
    try {
      const request = parse(text);
      if (request.kind === "invoke") {
        const args = parse(request.args);
        probe.calls.push({ command: request.name, args });
        if (probe.heldExcept !== null && request.name.startsWith("get_") && args.scan_id !== probe.heldExcept) {
          // The bridge's reply is the promise postMessage answers: it comes once released.
          return new Promise((resolve) => probe.held.push(() => resolve(post(text))));
        }
      }
    } catch {
      // not a request of the bridge: passed on untouched
    }
    return post(text);
  };
  probe.release = () => {
    probe.heldExcept = null;
    for (const send of probe.held.splice(0)) send();
  };
  // The automation build announces every batch a channel delivers to the window after the page
  // has read it (the shipped program does not): one event's JSON per line, each starting with
  // its type.
  const eventTypes = new Set(["started", "progress", "error", "completed", "cancelled"]);
  const typeStart = '{"type":"'.length;
  window.addEventListener("corvane-channel-batch", ({ detail: { text } }) => {
    for (let start = 0; start < text.length; ) {
      let end = text.indexOf("\n", start);
      if (end < 0) end = text.length;
      // Progress lines, nearly all of them, are counted without cutting out their type.
      const type = text.startsWith('{"type":"progress"', start)
        ? "progress"
        : text.slice(start + typeStart, text.indexOf('"', start + typeStart));
      if (eventTypes.has(type)) {
        probe.events += 1;
        probe.eventTypes[type] = (probe.eventTypes[type] ?? 0) + 1;
        if (type === "completed" || type === "cancelled") probe.summary = parse(text.slice(start, end)).summary;
      }
      start = end + 1;
    }
    probe.lastEventAt = performance.now();
  });
  const watched = ["scan-progress", "error-banner", "stale-badge", "file-row"];
  const note = (node) => {
    if (!(node instanceof Element)) return;
    for (const name of watched) {
      if (probe.seen[name]) continue;
      if (node.classList.contains(name) || node.querySelector(`.${name}`)) probe.seen[name] = performance.now();
    }
  };
  new MutationObserver((records) => {
    for (const record of records) record.addedNodes.forEach(note);
  }).observe(document.documentElement, { childList: true, subtree: true });
  window.__e2e = probe;
  return true;
}

export class App {
  constructor(session, world) {
    this.session = session;
    this.driver = session.driver;
    this.world = world;
  }

  static async launch(world) {
    const session = await startSession({ binary: automationBinary(), env: world.env() });
    const app = new App(session, world);
    try {
      await app.waitFor(() => document.querySelector(".app-shell") !== null, "the page to show its shell", 2 * WAIT_MS);
      await app.waitFor(installProbes, "the application's bridge object");
    } catch (error) {
      await app.close();
      throw error;
    }
    return app;
  }

  async close() {
    await this.session.close();
  }

  js(fn, ...args) {
    return this.driver.executeScript(fn, ...args);
  }

  // Polls an in-page predicate until it is truthy; returns its value.
  async waitFor(fn, what, timeout = WAIT_MS, ...args) {
    const deadline = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        last = await this.js(fn, ...args);
        if (last) return last;
      } catch (error) {
        last = error;
      }
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  // textContent of every element matching the selector, trimmed.
  texts(selector) {
    return this.js((sel) => [...document.querySelectorAll(sel)].map((el) => el.textContent.trim()), selector);
  }

  async text(selector) {
    const all = await this.texts(selector);
    return all.length === 0 ? null : all[0];
  }

  isShown(selector) {
    return this.js((sel) => {
      const el = document.querySelector(sel);
      if (!el) return false;
      const rect = el.getBoundingClientRect();
      return getComputedStyle(el).display !== "none" && rect.width > 0 && rect.height > 0;
    }, selector);
  }

  // Clicks the first element matching the selector, from a timer when `later` is set: a click
  // that opens a question must come after the script has answered, or the answer is lost to the
  // open question.
  async click(selector, { later = false } = {}) {
    const found = await this.js(
      (sel, deferred) => {
        const el = document.querySelector(sel);
        if (!el) return false;
        if (deferred) setTimeout(() => el.click(), 200);
        else el.click();
        return true;
      },
      selector,
      later,
    );
    if (!found) throw new Error(`nothing to click at ${selector}`);
  }

  // A key pressed where the focus is. WebKitWebDriver has no send-keys, so the page is handed
  // the keydown the keyboard would send (the page's handlers run as for a real key).
  pressKey(key, { ctrl = false, shift = false } = {}) {
    return this.js(
      (name, ctrlKey, shiftKey) => {
        const target = document.activeElement ?? document.body;
        target.dispatchEvent(new KeyboardEvent("keydown", { key: name, ctrlKey, shiftKey, bubbles: true, cancelable: true }));
        target.dispatchEvent(new KeyboardEvent("keyup", { key: name, ctrlKey, shiftKey, bubbles: true, cancelable: true }));
      },
      key,
      ctrl,
      shift,
    );
  }

  // Text typed into the focused field, one character at a time as input events.
  typeText(text) {
    return this.js((typed) => {
      const field = document.activeElement;
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      for (const char of typed) {
        setValue.call(field, field.value + char);
        field.dispatchEvent(new Event("input", { bubbles: true }));
      }
    }, text);
  }

  // The table's selected row, and whether the table holds the focus.
  selection() {
    return this.js(() => {
      const row = document.querySelector('[role=treegrid] [role=row][aria-selected="true"]');
      return {
        name: row?.querySelector(".name-cell .truncate").textContent.trim() ?? null,
        level: row ? Number(row.getAttribute("aria-level")) : null,
        expanded: row?.getAttribute("aria-expanded") ?? null,
        focused: document.activeElement?.getAttribute("role") === "treegrid",
      };
    });
  }

  // --- the screen, read as records ---------------------------------------------------------------

  metrics() {
    return this.js(() =>
      Object.fromEntries(
        [...document.querySelectorAll(".metrics-band .metric")].map((tile) => [
          tile.querySelector("span")?.textContent.trim(),
          tile.querySelector("strong")?.textContent.trim(),
        ]),
      ),
    );
  }

  toolbar() {
    return this.js(() => {
      const title = document.querySelector(".toolbar .scan-title");
      return {
        small: title?.querySelector("small")?.textContent.trim() ?? null,
        large: title?.querySelector("strong")?.textContent.trim() ?? null,
        buttons: [...document.querySelectorAll(".toolbar-actions button")].map((b) => b.title),
        stale: document.querySelector(".stale-badge")?.textContent.trim() ?? null,
      };
    });
  }

  // The roots listed under a sidebar section ("Favorites", "Recent"), each with its star's title.
  shortcuts(section) {
    return this.js((title) => {
      const found = [...document.querySelectorAll(".sidebar .sidebar-section")].find(
        (s) => s.querySelector("h2, h3")?.textContent.trim() === title,
      );
      if (!found) return null;
      const rows = [...found.querySelectorAll(".shortcut-row")];
      if (rows.length === 0) return found.querySelector(".muted-line")?.textContent.trim() ?? [];
      return rows.map((row) => {
        const buttons = row.querySelectorAll("button");
        // The scan button is titled with its root; its text may add when it was last scanned.
        return { root: buttons[0].title, star: buttons[1].title };
      });
    }, section);
  }

  volumes() {
    return this.js(() =>
      [...document.querySelectorAll(".sidebar .root-row")].map((row) => ({
        name: row.querySelector("strong")?.textContent.trim(),
        mountPoint: row.querySelector("small")?.textContent.trim(),
        capacity: row.querySelector(".capacity")?.textContent.trim(),
      })),
    );
  }

  // Clicks the scan button or the star of the shortcut for `root` in a sidebar section.
  async clickShortcut(section, root, { star = false } = {}) {
    const done = await this.js(
      (title, wanted, onStar) => {
        const found = [...document.querySelectorAll(".sidebar .sidebar-section")].find(
          (s) => s.querySelector("h2, h3")?.textContent.trim() === title,
        );
        const row = found && [...found.querySelectorAll(".shortcut-row")].find((r) => r.querySelector("button").title === wanted);
        if (!row) return false;
        row.querySelectorAll("button")[onStar ? 1 : 0].click();
        return true;
      },
      section,
      root,
      star,
    );
    if (!done) throw new Error(`no shortcut for ${root} under ${section}`);
  }

  // The visible table rows, top to bottom: name, depth (from the indent), sizes, kind, and the
  // disclosure's title and state.
  rows() {
    return this.js(() =>
      [...document.querySelectorAll(".virtual-table .file-row")]
        .map((row) => {
          const cell = row.querySelector(".name-cell");
          const disclosure = row.querySelector(".disclosure");
          const sizes = [...row.children].filter((c) => !c.classList.contains("row-bar") && !c.classList.contains("name-cell"));
          return {
            top: row.getBoundingClientRect().top,
            name: cell.querySelector(".truncate").textContent.trim(),
            indent: parseFloat(getComputedStyle(cell).paddingLeft),
            logical: sizes[0]?.textContent.trim(),
            allocated: sizes[1]?.textContent.trim(),
            kind: row.querySelector(".kind-cell")?.textContent.trim(),
            disclosure: disclosure ? { title: disclosure.title, disabled: disclosure.disabled } : null,
            actions: [...row.querySelectorAll(".row-actions button")].map((b) => b.getAttribute("aria-label")),
            actionTitles: [...row.querySelectorAll(".row-actions button")].map((b) => b.title),
          };
        })
        .sort((a, b) => a.top - b.top)
        .map(({ top, ...rest }) => rest),
    );
  }

  async rowNames() {
    return (await this.rows()).map((row) => row.name);
  }

  // Clicks a control of the table row named `name`: "disclosure" or an action's name.
  async clickRow(name, control, { later = false } = {}) {
    const done = await this.js(
      (wanted, what, deferred) => {
        const row = [...document.querySelectorAll(".virtual-table .file-row")].find(
          (r) => r.querySelector(".name-cell .truncate")?.textContent.trim() === wanted,
        );
        if (!row) return false;
        const button = what === "disclosure" ? row.querySelector(".disclosure") : row.querySelector(`.row-actions button[aria-label="${what}"]`);
        if (!button) return false;
        if (deferred) setTimeout(() => button.click(), 200);
        else button.click();
        return true;
      },
      name,
      control,
      later,
    );
    if (!done) throw new Error(`no ${control} on a row named ${name}`);
  }

  async clickHeader(label) {
    const done = await this.js((wanted) => {
      const button = [...document.querySelectorAll(".table-header button")].find((b) => b.textContent.trim() === wanted);
      if (!button) return false;
      button.click();
      return true;
    }, label);
    if (!done) throw new Error(`no header button ${label}`);
  }

  insights() {
    return this.js(() =>
      Object.fromEntries(
        [...document.querySelectorAll(".inspector .insight-panel")].map((panel) => {
          const rows = [...panel.querySelectorAll(".insight-row")].map((row) => [
            row.querySelector("span")?.textContent.trim(),
            row.querySelector("strong")?.textContent.trim(),
          ]);
          const none = panel.querySelector(".muted-line")?.textContent.trim();
          return [panel.querySelector("h2, h3")?.textContent.trim(), rows.length > 0 ? rows : none];
        }),
      ),
    );
  }

  banner() {
    return this.text(".error-banner");
  }

  // The commands the page has sent since the probes went in, optionally of one name.
  async calls(command) {
    const calls = await this.js(() => window.__e2e.calls);
    return command ? calls.filter((c) => c.command === command) : calls;
  }

  // Holds back every query (get_…) but those of `scanId` until releaseQueries().
  holdQueriesExcept(scanId) {
    return this.js((id) => {
      window.__e2e.heldExcept = id;
    }, scanId);
  }

  // The queries held back so far.
  heldQueries() {
    return this.js(() => window.__e2e.held.length);
  }

  releaseQueries() {
    return this.js(() => window.__e2e.release());
  }

  clearCalls() {
    return this.js(() => {
      window.__e2e.calls = [];
      window.__e2e.seen = {};
    });
  }

  // Waits until the scan has ended and its results are on screen: no progress view, the
  // metrics' file count as expected, and table rows drawn.
  waitForResults(files, timeout = 30000) {
    return this.waitFor(
      (count) => {
        if (document.querySelector(".scan-progress")) return false;
        const tile = [...document.querySelectorAll(".metrics-band .metric")].find((t) => t.querySelector("span")?.textContent.trim() === "Files");
        if (tile?.querySelector("strong")?.textContent.trim() !== count) return false;
        return document.querySelectorAll(".virtual-table .file-row").length > 0;
      },
      `the results of a scan with ${files} files`,
      timeout,
      files,
    );
  }

  async acceptQuestion(accept) {
    await this.driver.wait(until.alertIsPresent(), WAIT_MS, "the question did not show");
    const alert = await this.driver.switchTo().alert();
    const text = await alert.getText();
    if (accept) await alert.accept();
    else await alert.dismiss();
    return text;
  }

  // Dismisses a question left open (by a failed step), so that the screen can still be read.
  async dismissAnyQuestion() {
    try {
      await this.driver.switchTo().alert().dismiss();
    } catch {
      // none open
    }
  }

  async viewport() {
    return this.js(() => ({ width: window.innerWidth, height: window.innerHeight, title: document.title }));
  }

  windowRect() {
    return this.driver.manage().window().getRect();
  }

  setWindowRect(rect) {
    return this.driver.manage().window().setRect(rect);
  }

  // Waits for two drawn frames (or two seconds): under a loaded virtual display frames can come
  // seconds apart, and a screenshot shows what was last drawn, not what the document holds.
  settle() {
    return this.driver.executeAsyncScript(function () {
      const done = arguments[arguments.length - 1];
      const timer = setTimeout(done, 2000);
      requestAnimationFrame(() =>
        requestAnimationFrame(() => {
          clearTimeout(timer);
          done();
        }),
      );
    });
  }

  // WebKit answers a screenshot with the next frame it presents. A page drawn without compositing
  // layers (the application's choice on a machine without a GPU) presents a frame only when
  // something on it is painted again, so a still page would never answer: while the screenshot is
  // pending, one transparent pixel changes between two transparent colours every 50 ms, which
  // repaints that pixel without changing what it shows. A screenshot that still does not come
  // fails within WAIT_MS instead of holding the scenario until its own timeout.
  async screenshot(name) {
    await this.settle();
    await this.js(startRepaintTicker);
    let png;
    try {
      png = await withTimeout(this.driver.takeScreenshot(), WAIT_MS, "the screenshot");
    } finally {
      await this.js(stopRepaintTicker).catch(() => {});
    }
    const file = path.join(artifactsDir(), `${name}.png`);
    fs.writeFileSync(file, Buffer.from(png, "base64"));
    return file;
  }
}

function startRepaintTicker() {
  const pixel = document.createElement("div");
  pixel.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;background:rgba(0,0,0,0)";
  document.body.append(pixel);
  let flip = false;
  const timer = setInterval(() => {
    flip = !flip;
    pixel.style.background = flip ? "rgba(255,255,255,0)" : "rgba(0,0,0,0)";
  }, 50);
  window.__e2eRepaintTicker = { pixel, timer };
}

function stopRepaintTicker() {
  const ticker = window.__e2eRepaintTicker;
  if (!ticker) return;
  clearInterval(ticker.timer);
  ticker.pixel.remove();
  delete window.__e2eRepaintTicker;
}

function withTimeout(promise, ms, what) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}`)), ms);
  });
  return Promise.race([promise, expired]).finally(() => clearTimeout(timer));
}

// Titles of the top-level X windows named exactly `title` (the native title bar's text).
export function nativeWindowsTitled(title) {
  try {
    return execFileSync("xdotool", ["search", "--name", `^${title}$`], { encoding: "utf8" }).trim().split("\n").filter(Boolean);
  } catch {
    return [];
  }
}
