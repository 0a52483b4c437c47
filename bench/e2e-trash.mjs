// Times, in the real application, moving many files of one folder to the trash from the page:
// the folder opened in the table, its files marked (Ctrl-click), the bar's Move to Trash
// confirmed; from the confirmation (the page's trash_items request) to the refreshed totals on
// screen (the progress view gone, the Files figure lowered by the count). Then Undo, from its
// click to the totals back. Run it through bench/e2e-trash.sh, which provides the display.
//   node bench/e2e-trash.mjs TREE FOLDER COUNT   (CORVANE_AUTOMATION_BINARY set)
import path from "node:path";
import { App } from "../tests/e2e/lib/app.mjs";
import { World } from "../tests/e2e/lib/world.mjs";
import { loadAverage } from "./lib/proc.mjs";

const [tree, folder, countArg] = process.argv.slice(2);
if (!tree || !folder) {
  console.error("usage: node bench/e2e-trash.mjs TREE FOLDER [COUNT]");
  process.exit(2);
}
const COUNT = Number(countArg ?? 1000);
const LONG_MS = 600000;

// In the page: the Files figure as a number.
function filesShown() {
  const tile = [...document.querySelectorAll(".metrics-band .metric")].find((t) => t.querySelector("span")?.textContent.trim() === "Files");
  const text = tile?.querySelector("strong")?.textContent.replace(/[^0-9]/g, "") ?? "";
  return document.querySelector(".scan-progress") || text === "" ? null : Number(text);
}

// In the page: opens the folders named, one level after another, scrolling the table to each.
async function openFolders(names) {
  const table = document.querySelector(".virtual-table");
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 20)));
  const rowOf = (name, level) =>
    [...document.querySelectorAll(".virtual-table .file-row")].find(
      (row) => row.getAttribute("aria-level") === String(level) && row.querySelector(".name-cell .truncate")?.textContent.trim() === name,
    );
  for (let level = 1; level <= names.length; level++) {
    let row = null;
    for (let tries = 0; tries < 2000 && !row; tries++) {
      row = rowOf(names[level - 1], level);
      if (!row) {
        table.scrollTop += table.clientHeight / 2;
        await frame();
      }
    }
    if (!row) throw new Error(`no folder ${names[level - 1]} at level ${level}`);
    if (row.getAttribute("aria-expanded") !== "true") row.querySelector(".disclosure").click();
    for (let tries = 0; tries < 2000; tries++) {
      await frame();
      if (rowOf(names[level - 1], level)?.getAttribute("aria-expanded") === "true") break;
    }
  }
}

// In the page: marks up to `count` files of the open folder at `level` (its children's level),
// the first by a click and a Ctrl-click, the others by Ctrl-clicks, scrolling down the table.
async function markFiles(level, count) {
  const table = document.querySelector(".virtual-table");
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 10)));
  const click = (row, ctrlKey) =>
    row.querySelector(".name-cell .truncate").dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ctrlKey }));
  const seen = new Set();
  let stale = 0;
  while (seen.size < count && stale < 50) {
    const before = seen.size;
    for (const row of document.querySelectorAll(".virtual-table .file-row")) {
      if (seen.size >= count) break;
      const id = row.getAttribute("data-node-id");
      if (seen.has(id) || row.getAttribute("aria-level") !== String(level) || row.querySelector(".kind-cell")?.textContent.trim() !== "File") continue;
      if (seen.size === 0) click(row, false);
      click(row, true);
      seen.add(id);
    }
    stale = seen.size === before ? stale + 1 : 0;
    // The folder's next page of children, once its first is used up.
    const more = document.querySelector(".virtual-table .show-more");
    if (stale > 3 && more) {
      more.click();
      stale = 0;
    }
    table.scrollTop += table.clientHeight / 2;
    await frame();
  }
  return seen.size;
}

// In the page: the time of the first request of `command` from now on.
function watchRequest(command) {
  const port = window.webkit.messageHandlers.corvane;
  const post = port.postMessage.bind(port);
  window.__requestAt = null;
  port.postMessage = (text) => {
    if (window.__requestAt === null && text.includes(`"${command}"`)) window.__requestAt = performance.now();
    return post(text);
  };
}

const world = new World();
world.seedSettings({ recentRoots: [tree] });
const app = await App.launch(world);
try {
  await app.driver.manage().setTimeouts({ script: LONG_MS });
  const loadBefore = loadAverage();
  await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
  await app.clickShortcut("Recent", tree);
  const total = await app.waitFor(filesShown, "the scan's results", LONG_MS);
  await app.waitFor(() => document.querySelectorAll(".virtual-table .file-row").length > 0, "the table's rows", LONG_MS);
  console.log(`tree ${tree}: ${total} files shown`);

  const names = path.relative(tree, folder).split(path.sep);
  await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; (${openFolders})(arguments[0]).then(() => done(null), (e) => done(String(e)));`, names);
  const marked = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]; (${markFiles})(arguments[0], arguments[1]).then(done, (e) => done(String(e)));`,
    names.length + 1,
    COUNT,
  );
  const bar = await app.text(".selection-summary");
  console.log(`marked ${marked} files of ${folder}: "${bar}"`);

  await app.js(watchRequest, "trash_items");
  await app.click(".selection-bar .bar-button.danger", { later: true });
  await app.acceptQuestion(true);
  const movedMs = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]; const files = ${filesShown}; const want = arguments[0];
     const check = () => { if (files() === want && window.__requestAt !== null) done(performance.now() - window.__requestAt); else requestAnimationFrame(check); };
     check();`,
    total - marked,
  );
  console.log(`confirmation to refreshed totals on screen: ${(movedMs / 1000).toFixed(3)} s`);

  const undoAt = await app.js(() => {
    const at = performance.now();
    document.querySelector(".selection-bar .bar-button").click();
    return at;
  });
  const undoMs = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1]; const files = ${filesShown}; const want = arguments[0]; const at = arguments[1];
     const check = () => { if (files() === want) done(performance.now() - at); else requestAnimationFrame(check); };
     check();`,
    total,
    undoAt,
  );
  console.log(`Undo click to totals back on screen: ${(undoMs / 1000).toFixed(3)} s`);
  console.log(`load average before ${loadBefore}, after ${loadAverage()}`);
} finally {
  await app.close();
  await world.remove();
}
