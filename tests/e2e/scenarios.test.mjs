// The real application driven as a user would drive it: the test-only automation build of the
// executable, its embedded page, the real backend, a real folder and the real trash, one
// application at a time under a virtual X display. Each scenario gets a world of its own
// (settings home, data home with the trash, fixture tree) and leaves a screenshot behind.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { App, WAIT_MS, automationBinary, nativeWindowsTitled } from "./lib/app.mjs";
import { FIXTURE_TOTALS, World } from "./lib/world.mjs";
import { answerFileDialog } from "./lib/dialogs.mjs";

const SCENARIO_TIMEOUT = 180000;

// Root children of the fixture in each order the table offers (logical size descending first).
const BY_SIZE = ["big", "alpha.bin", "music", "docs", "zeta.log", "trash-me.txt", "README", "link", "empty"];
const BY_NAME_DESC = ["zeta.log", "trash-me.txt", "README", "music", "link", "empty", "docs", "big", "alpha.bin"];
const BY_NAME_ASC = [...BY_NAME_DESC].reverse();
const BY_KIND_DESC = ["link", "zeta.log", "trash-me.txt", "README", "alpha.bin", "music", "empty", "docs", "big"];

// Runs one scenario against a fresh application in `world`, then saves its screenshot (also when
// the scenario failed, to show what the screen held) and ends the application.
async function withApp(world, screenshot, body) {
  const app = await App.launch(world);
  try {
    await body(app);
  } finally {
    try {
      await app.dismissAnyQuestion();
      console.log(`screenshot: ${await app.screenshot(screenshot)}`);
    } catch (error) {
      console.log(`no screenshot: ${error.message}`);
    }
    await app.close();
  }
}

async function scanFromRecent(app, root, files = FIXTURE_TOTALS.files) {
  await app.clearCalls();
  await app.clickShortcut("Recent", root);
  await app.waitForResults(files);
}

const BYTE_UNITS = { B: 0, KB: 1, MB: 2, GB: 3, TB: 4, PB: 5 };

// The byte count that a formatted size such as "18.2 GB" stands for, and the most the rounding
// of that text can hide.
function parseSize(text) {
  const match = /^(\d+(?:\.\d)?) (B|KB|MB|GB|TB|PB)$/.exec(text ?? "");
  assert.ok(match, `not a formatted size: ${text}`);
  const scale = 1024 ** BYTE_UNITS[match[2]];
  return { bytes: Number(match[1]) * scale, slack: (match[1].includes(".") ? 0.05 : 0.5) * scale };
}

test("start-up: the window, the root volume, and the seeded favorites and recents", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  const photos = world.folder("photos");
  world.seedSettings({ recentRoots: [photos, fixture], favoriteRoots: [photos] });
  try {
    await withApp(world, "1-start-up", async (app) => {
      assert.deepEqual(await app.viewport(), { width: 1280, height: 820, title: "Corvane" });
      assert.ok(nativeWindowsTitled("Corvane").length > 0, "a native window titled Corvane");

      const volumes = await app.waitFor(() => document.querySelectorAll(".root-row").length > 0, "the volume list").then(() => app.volumes());
      const root = volumes.find((v) => v.mountPoint === "/");
      assert.ok(root, `the root volume is listed: ${JSON.stringify(volumes)}`);
      const space = fs.statfsSync("/");
      const used = (space.blocks - space.bfree) * space.bsize;
      // "19 GB used of 50 GB": the used space, then the volume's size.
      const [, usedText, totalText] = /^(.+) used of (.+)$/.exec(root.capacity) ?? [];
      const shown = parseSize(usedText);
      assert.ok(Math.abs(shown.bytes - used) <= shown.slack + used * 0.01, `used space of / reads ${root.capacity}, about ${used} bytes expected`);
      const total = parseSize(totalText);
      assert.ok(Math.abs(total.bytes - space.blocks * space.bsize) <= total.slack, `size of / reads ${root.capacity}`);
      assert.equal(await app.text(".brand"), `Corvane${volumes.length} ${volumes.length === 1 ? "volume" : "volumes"}`);

      await app.waitFor(() => document.querySelectorAll(".shortcut-row").length > 0, "the seeded roots");
      assert.deepEqual(await app.shortcuts("Favorites"), [{ root: photos, star: "Remove favorite" }]);
      assert.deepEqual(await app.shortcuts("Recent"), [
        { root: fixture, star: "Add favorite" },
        { root: photos, star: "Remove favorite" },
      ]);

      assert.deepEqual(await app.toolbar(), { small: "No scan loaded", large: "No scan loaded", buttons: [], stale: null });
      assert.deepEqual(await app.metrics(), { Logical: "0 B", Allocated: "n/a", Files: "0", Folders: "0", Errors: "0" });
      assert.equal(await app.text(".empty-state"), "No scan loaded");
    });
  } finally {
    await world.remove();
  }
});

test("scan a recent root: progress, exact totals, the table largest first, the insight panels", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  world.seedSettings({ recentRoots: [fixture] });
  try {
    await withApp(world, "2-scan", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      await scanFromRecent(app, fixture);

      assert.ok(await app.js(() => window.__e2e.seen["scan-progress"]), "the progress view was shown");
      const metrics = await app.metrics();
      assert.deepEqual(
        { Logical: metrics.Logical, Files: metrics.Files, Folders: metrics.Folders, Errors: metrics.Errors },
        { Logical: FIXTURE_TOTALS.logical, Files: FIXTURE_TOTALS.files, Folders: FIXTURE_TOTALS.folders, Errors: FIXTURE_TOTALS.errors },
      );
      assert.notEqual(metrics.Allocated, "n/a");
      assert.deepEqual(await app.toolbar(), { small: "fixture", large: fixture, buttons: ["Export Scan…", "Scan again"], stale: null });

      // Every event of the walk reached the page: started, one progress per entry, completed.
      const entries = 16;
      assert.deepEqual(await app.js(() => window.__e2e.eventTypes), { started: 1, progress: entries, completed: 1 });

      const rows = await app.rows();
      assert.deepEqual(rows.map((r) => r.name), BY_SIZE);
      const byName = Object.fromEntries(rows.map((r) => [r.name, r]));
      assert.deepEqual(byName.big, {
        name: "big",
        indent: 10,
        logical: "410 KB",
        allocated: byName.big.allocated,
        kind: "Directory",
        disclosure: { title: "Expand", disabled: false },
        actions: ["Open", "Reveal", "Refresh", "Exclude from scans", "Move to Trash"],
        // The tooltips say each action's key: Enter itself opens the folder in place.
        actionTitles: ["Open with its program (Ctrl+Enter)", "Reveal in the file manager (Shift+Enter)", "Refresh", "Exclude from scans", "Move to Trash (Delete)"],
      });
      assert.match(byName.big.allocated, /^\d+(\.\d)? (KB|MB)$/);
      const cases = [
        ["alpha.bin", "146 KB", "File", true],
        ["README", "500 B", "File", true],
        ["link", "0 B", "Symlink", true],
        ["empty", "0 B", "Directory", true],
        ["docs", "52 KB", "Directory", false],
      ];
      for (const [name, logical, kind, disabled] of cases) {
        assert.deepEqual([byName[name].logical, byName[name].kind, byName[name].disclosure.disabled], [logical, kind, disabled], name);
      }

      const insights = await app.insights();
      assert.deepEqual(insights["Largest Files"], [
        ["video.mov", "293 KB"],
        ["alpha.bin", "146 KB"],
        ["clip.mov", "117 KB"],
        ["song.mp3", "78 KB"],
        ["report.pdf", "49 KB"],
        ["zeta.log", "9.8 KB"],
        ["trash-me.txt", "4.0 KB"],
        ["notes.txt", "2.0 KB"],
      ]);
      assert.deepEqual(insights["Largest Folders"], [
        ["big", "410 KB"],
        ["music", "78 KB"],
        ["docs", "52 KB"],
        ["nested", "1000 B"],
        ["empty", "0 B"],
      ]);
      const extensions = insights.Extensions;
      assert.deepEqual(extensions.slice(0, 6), [
        [".mov", "410 KB"],
        [".bin", "146 KB"],
        [".mp3", "78 KB"],
        [".pdf", "49 KB"],
        [".log", "9.8 KB"],
        [".txt", "6.9 KB"],
      ]);
      assert.equal(extensions.length, 7);
      assert.match(extensions[6][0], /^\.?no extension$/);
      assert.equal(extensions[6][1], "500 B");
    });
  } finally {
    await world.remove();
  }
});

test("expand, collapse and expand a folder with one fetch; sort by name twice, then by kind", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  world.seedSettings({ recentRoots: [fixture] });
  try {
    await withApp(world, "3-expand-and-sort", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      await scanFromRecent(app, fixture);
      await app.clearCalls();

      const opened = ["big", "alpha.bin", "music", "docs", "report.pdf", "notes.txt", "nested", "zeta.log", "trash-me.txt", "README", "link", "empty"];
      const waitForNames = (names, what) =>
        app.waitFor(
          (wanted) => {
            const rows = [...document.querySelectorAll(".virtual-table .file-row")].sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top);
            return JSON.stringify(rows.map((r) => r.querySelector(".name-cell .truncate").textContent.trim())) === JSON.stringify(wanted);
          },
          what,
          WAIT_MS,
          names,
        );

      await app.clickRow("docs", "disclosure");
      await waitForNames(opened, "the folder's children under it");
      let rows = await app.rows();
      const row = (name) => rows.find((r) => r.name === name);
      assert.equal(row("docs").disclosure.title, "Collapse");
      assert.deepEqual([row("report.pdf").indent, row("notes.txt").indent, row("nested").indent], [28, 28, 28]);
      assert.deepEqual(row("nested").disclosure, { title: "Expand", disabled: false });

      await app.clickRow("docs", "disclosure");
      await waitForNames(BY_SIZE, "the folder to close");
      rows = await app.rows();
      assert.equal(row("docs").disclosure.title, "Expand");

      await app.clickRow("docs", "disclosure");
      await waitForNames(opened, "the folder to open again");
      const fetches = (await app.calls("get_children")).filter((c) => c.args.node_id !== null);
      assert.equal(fetches.length, 1, `one fetch of the folder's children: ${JSON.stringify(fetches)}`);

      const sorts = [
        ["Name", BY_NAME_DESC, { by: "name", direction: "desc" }],
        ["Name", BY_NAME_ASC, { by: "name", direction: "asc" }],
        ["Kind", BY_KIND_DESC, { by: "kind", direction: "desc" }],
      ];
      for (const [header, names, sort] of sorts) {
        await app.clearCalls();
        await app.clickHeader(header);
        await waitForNames(names, `the rows sorted by ${sort.by} ${sort.direction}`);
        const rootFetches = (await app.calls("get_children")).filter((c) => c.args.node_id === null);
        assert.deepEqual(rootFetches.map((c) => c.args.sort), [sort]);
      }
    });
  } finally {
    await world.remove();
  }
});

test("move a file to the trash: the question names it, no keeps it, yes trashes it and the totals follow without a click", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  world.seedSettings({ recentRoots: [fixture] });
  const victim = path.join(fixture, "trash-me.txt");
  try {
    await withApp(world, "4-trash", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      await scanFromRecent(app, fixture);

      await app.clickRow("trash-me.txt", "Move to Trash", { later: true });
      assert.equal(await app.acceptQuestion(false), `Move ${victim} to Trash?`);
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.ok(fs.existsSync(victim), "a declined question keeps the file");
      assert.deepEqual(await app.calls("trash_item"), []);
      assert.equal((await app.toolbar()).stale, null);

      await app.clickRow("trash-me.txt", "Move to Trash", { later: true });
      assert.equal(await app.acceptQuestion(true), `Move ${victim} to Trash?`);
      // The folder that held it is walked again at once: the totals follow, no badge is left.
      await app.waitForResults("9");
      assert.ok(!fs.existsSync(victim), "the file left its folder");
      assert.ok(fs.existsSync(path.join(world.trashFiles, "trash-me.txt")), "the file is in the trash");
      assert.ok(fs.existsSync(path.join(world.dataHome, "Trash", "info", "trash-me.txt.trashinfo")), "the trash knows where it came from");
      assert.equal((await app.calls("trash_item")).length, 1);
      assert.equal((await app.calls("refresh_folder")).length, 1);
      await app.waitFor(() => document.querySelector(".stale-badge") === null, "no Stale badge");
      assert.deepEqual(await app.rowNames(), BY_SIZE.filter((name) => name !== "trash-me.txt"), "the trashed row is gone");
      assert.equal(await app.banner(), null);
    });
  } finally {
    await world.remove();
  }
});

// A click on a table row's name with modifier keys, as the mouse gives it.
function clickRowName(app, name, { ctrl = false, shift = false } = {}) {
  return app.js(
    (wanted, ctrlKey, shiftKey) => {
      const row = [...document.querySelectorAll(".virtual-table .file-row")].find(
        (r) => r.querySelector(".name-cell .truncate")?.textContent.trim() === wanted,
      );
      row?.querySelector(".name-cell .truncate").dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, ctrlKey, shiftKey }));
      return row !== undefined;
    },
    name,
    ctrl,
    shift,
  );
}

test("several items: three rows marked, moved to the trash at once, the totals follow without a click, and Undo brings them back", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  world.seedSettings({ recentRoots: [fixture] });
  const names = ["zeta.log", "trash-me.txt", "README"];
  const contents = Object.fromEntries(names.map((name) => [name, fs.readFileSync(path.join(fixture, name))]));
  try {
    await withApp(world, "6-several-undone", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      await scanFromRecent(app, fixture);

      // Ctrl-click the first, Shift-click the third: the three rows in between are marked.
      assert.ok(await clickRowName(app, "zeta.log", { ctrl: true }));
      assert.ok(await clickRowName(app, "README", { shift: true }));
      const bar = await app.waitFor(() => document.querySelector(".selection-summary")?.textContent.trim(), "the selection bar");
      // 10,000 + 4,096 + 500 bytes.
      assert.equal(bar, "3 items · 14 KB");
      assert.deepEqual(await app.texts(".file-row.marked .name-cell .truncate"), names);
      console.log(`screenshot: ${await app.screenshot("6-several-marked")}`);

      await app.click(".selection-bar .bar-button.danger", { later: true });
      const question = await app.acceptQuestion(true);
      assert.equal(question, ["Move 3 items to Trash?", "", ...names.map((name) => path.join(fixture, name))].join("\n"));
      // No click: the folder that held them is walked again and the totals follow.
      await app.waitForResults("7");
      for (const name of names) {
        assert.ok(!fs.existsSync(path.join(fixture, name)), `${name} left its folder`);
        assert.ok(fs.existsSync(path.join(world.trashFiles, name)), `${name} is in the trash`);
      }
      assert.equal((await app.calls("trash_items")).length, 1);
      assert.deepEqual((await app.calls("refresh_folder")).map((call) => call.args.node_id), [0]);
      assert.deepEqual(await app.rowNames(), BY_SIZE.filter((name) => !names.includes(name)));
      assert.equal((await app.toolbar()).stale, null);
      assert.equal(await app.text(".selection-summary"), "3 items moved to the trash");
      console.log(`screenshot: ${await app.screenshot("6-several-trashed")}`);

      await app.click(".selection-bar .bar-button");
      await app.waitForResults(FIXTURE_TOTALS.files);
      for (const name of names) assert.deepEqual(fs.readFileSync(path.join(fixture, name)), contents[name], `${name} back byte for byte`);
      assert.deepEqual(fs.readdirSync(world.trashFiles), []);
      assert.deepEqual(await app.rowNames(), BY_SIZE);
      assert.equal(await app.banner(), null);
      assert.equal(await app.isShown(".selection-bar"), false);
    });
  } finally {
    await world.remove();
  }
});

test("errors reach the banner: a vanished root, reveal and open with no handler for folders or files", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  const vanished = world.folder("vanished");
  world.seedSettings({ recentRoots: [fixture, vanished] });
  try {
    await withApp(world, "5-errors", async (app) => {
      await app.waitFor(() => document.querySelectorAll(".shortcut-row").length === 2, "the seeded roots");
      fs.rmdirSync(vanished);

      await app.clickShortcut("Recent", vanished);
      const missing = await app.waitFor(() => document.querySelector(".error-banner")?.textContent.trim(), "the banner for the vanished root");
      assert.ok(missing.startsWith(`${vanished}: `), `the banner names the vanished root: ${missing}`);

      await scanFromRecent(app, fixture);
      assert.equal(await app.banner(), null, "a new scan clears the banner");

      const cases = [
        ["Reveal", "alpha.bin"],
        ["Open", "docs"],
      ];
      for (const [action, name] of cases) {
        const item = path.join(fixture, name);
        await app.clickRow(name, action);
        const line = await app.waitFor(
          (wanted) => {
            const text = document.querySelector(".error-banner")?.textContent.trim();
            return text && text.includes(wanted) ? text : null;
          },
          `a banner naming ${item} after ${action}`,
          WAIT_MS,
          item,
        );
        assert.notEqual(line, "Unexpected error");
        assert.ok(!line.includes("\n"), "one line");
      }
      assert.equal((await app.calls("reveal_item")).length, 1);
      assert.equal((await app.calls("open_item")).length, 1);
    });
  } finally {
    await world.remove();
  }
});

// Polls the world's recording opener until it has noted `count` paths.
async function openedPaths(world, count) {
  for (let i = 0; i < 100 && world.opened().length < count; i++) await new Promise((resolve) => setTimeout(resolve, 100));
  return world.opened();
}

test("reveal and open start the world's own handler with the item's own path", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  world.registerRecordingOpener();
  const fixture = world.fixture();
  world.seedSettings({ recentRoots: [fixture] });
  try {
    await withApp(world, "5b-handlers", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      await scanFromRecent(app, fixture);
      // No file manager answers on the bus: Reveal opens the folder that holds the item.
      await app.clickRow("alpha.bin", "Reveal");
      assert.deepEqual(await openedPaths(world, 1), [fixture]);
      await app.clickRow("docs", "Open");
      assert.deepEqual(await openedPaths(world, 2), [fixture, path.join(fixture, "docs")]);
      assert.equal(await app.banner(), null);
    });
  } finally {
    await world.remove();
  }
});

test("favorites and recents survive a restart of the application", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  const photos = world.folder("photos");
  world.seedSettings({ recentRoots: [photos, fixture], favoriteRoots: [] });
  try {
    await withApp(world, "6a-before-restart", async (app) => {
      await app.waitFor(() => document.querySelectorAll(".shortcut-row").length === 2, "the seeded roots");
      await app.clickShortcut("Recent", photos, { star: true });
      await app.clickShortcut("Recent", photos);
      await app.waitFor(
        () => !document.querySelector(".scan-progress") && document.querySelector(".scan-title strong")?.textContent.includes("photos"),
        "the scan of the empty folder to end",
      );
      assert.deepEqual(await app.shortcuts("Favorites"), [{ root: photos, star: "Remove favorite" }]);
      assert.deepEqual(await app.shortcuts("Recent"), [
        { root: photos, star: "Remove favorite" },
        { root: fixture, star: "Add favorite" },
      ]);
    });

    assert.deepEqual(world.readSettings(), { roots: { recentRoots: [fixture, photos], favoriteRoots: [photos] } });

    await withApp(world, "6b-after-restart", async (app) => {
      await app.waitFor(() => document.querySelectorAll(".shortcut-row").length === 3, "the remembered roots");
      assert.deepEqual(await app.shortcuts("Favorites"), [{ root: photos, star: "Remove favorite" }]);
      assert.deepEqual(await app.shortcuts("Recent"), [
        { root: photos, star: "Remove favorite" },
        { root: fixture, star: "Add favorite" },
      ]);
    });
  } finally {
    await world.remove();
  }
});

test("a narrow window hides the inspector", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  world.seedSettings({ recentRoots: [fixture] });
  try {
    await withApp(world, "7-narrow", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      await scanFromRecent(app, fixture);
      assert.ok(await app.isShown(".inspector"), "the inspector shows in a wide window");

      const outer = await app.windowRect();
      const inner = await app.viewport();
      await app.setWindowRect({ width: outer.width - inner.width + 960, height: outer.height });
      await app.waitFor(() => window.innerWidth === 960, "the viewport to be 960 px wide");

      assert.equal(await app.isShown(".inspector"), false, "the inspector is hidden");
      const widths = await app.js(() => ({
        sidebar: document.querySelector(".sidebar").getBoundingClientRect().width,
        table: document.querySelector(".table-region").getBoundingClientRect().width,
      }));
      assert.deepEqual(widths, { sidebar: 240, table: 960 - 240 });
      assert.deepEqual(await app.rowNames(), BY_SIZE);
    });
  } finally {
    await world.remove();
  }
});

test("a scan exported by corvane-cli opens through Open Scan File…: same totals, item actions off", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  const file = path.join(world.dir, "server-scan.json");
  const cli = process.env.CORVANE_CLI ?? path.join(path.dirname(automationBinary()), "..", "cli", "corvane-cli");
  execFileSync(cli, ["scan", "--export", file, fixture], { stdio: "ignore" });
  try {
    await withApp(world, "9-scan-file", async (app) => {
      await app.waitFor(() => document.querySelector(".secondary-action") !== null, "the Open Scan File button");
      await app.click(".secondary-action", { later: true });
      await answerFileDialog("Open Scan File", file);
      await app.waitForResults(FIXTURE_TOTALS.files);

      const metrics = await app.metrics();
      assert.deepEqual(
        { Logical: metrics.Logical, Files: metrics.Files, Folders: metrics.Folders, Errors: metrics.Errors },
        { Logical: FIXTURE_TOTALS.logical, Files: FIXTURE_TOTALS.files, Folders: FIXTURE_TOTALS.folders, Errors: FIXTURE_TOTALS.errors },
      );
      // The toolbar names the file beside the root path the file holds.
      assert.equal(await app.text(".toolbar .file-badge"), "server-scan.json");
      assert.equal((await app.toolbar()).large, fixture);
      assert.deepEqual((await app.calls("open_scan_file")).length, 1);

      // Every item action and the folder Refresh are off, with the reason as the buttons' title, and nothing is asked of the backend.
      const reason = "This scan was read from a scan file: its items may not be this computer's files";
      const rows = await app.rows();
      assert.deepEqual(rows.find((r) => r.name === "big").actionTitles, [reason, reason, reason, reason, reason]);
      assert.ok(await app.js(() => [...document.querySelectorAll(".row-actions button")].every((b) => b.disabled)));
      await app.clearCalls();
      await app.js(() => document.querySelector(".row-actions button")?.click());
      assert.deepEqual(await app.calls("open_item"), []);
    });
  } finally {
    await world.remove();
  }
});

// The totals of a folder as the file system has them now: bytes of the regular files below it
// (links are not followed and own nothing) and their count.
function diskTotals(root) {
  let bytes = 0;
  let files = 0;
  for (const entry of fs.readdirSync(root, { withFileTypes: true })) {
    const full = path.join(root, entry.name);
    if (entry.isDirectory()) {
      const below = diskTotals(full);
      bytes += below.bytes;
      files += below.files;
    } else if (entry.isFile()) {
      bytes += fs.lstatSync(full).size;
      files += 1;
    }
  }
  return { bytes, files };
}

async function expectTotalsOnDisk(app, root, what) {
  const disk = diskTotals(root);
  const metrics = await app.metrics();
  assert.equal(metrics.Files, String(disk.files), `${what}: files`);
  const shown = parseSize(metrics.Logical);
  assert.ok(Math.abs(shown.bytes - disk.bytes) <= shown.slack, `${what}: ${metrics.Logical} shown, ${disk.bytes} bytes on disk`);
}

test("the clean-up loop: trash and the walk that follows it, a folder's Refresh, each with the totals on disk", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  world.seedSettings({ recentRoots: [fixture] });
  try {
    await withApp(world, "8-refresh", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      await scanFromRecent(app, fixture);
      const [{ args: started }] = await app.calls("get_scan_summary");
      const firstScan = started.scan_id;

      // Trash a file inside an open folder: docs (the folder that held it), not the root, is
      // walked again at once, and the totals follow without a click.
      await app.clickRow("docs", "disclosure");
      await app.waitFor(() => document.querySelectorAll(".virtual-table .file-row").length > 9, "the rows of docs");
      await app.clearCalls();
      await app.clickRow("report.pdf", "Move to Trash", { later: true });
      await app.acceptQuestion(true);
      await app.waitForResults("9");
      await app.waitFor(() => document.querySelector(".stale-badge") === null, "no Stale badge");
      await expectTotalsOnDisk(app, fixture, "after the walk that follows the move");
      const [walk] = await app.calls("refresh_folder");
      assert.equal(walk.args.scan_id, firstScan);
      assert.notEqual(walk.args.node_id, 0, "a folder below the root is walked");
      await app.waitFor(() => window.__e2e.calls.some((c) => c.command === "release_scan"), "the old scan's release");
      assert.deepEqual((await app.calls("release_scan")).map((c) => c.args.scan_id), [firstScan]);
      const names = await app.rowNames();
      assert.ok(names.includes("notes.txt") && !names.includes("report.pdf"), `docs stays open with its new contents: ${names}`);
      assert.equal((await app.metrics()).Errors, "0");

      // A file appears outside the app; the folder's Refresh shows it, the rest stays as it was.
      fs.writeFileSync(path.join(fixture, "music", "new.mp3"), Buffer.alloc(70000, 0x62));
      const secondScan = (await app.calls("get_scan_summary")).at(-1).args.scan_id;
      await app.clearCalls();
      await app.clickRow("music", "Refresh");
      await app.waitForResults("10");
      await expectTotalsOnDisk(app, fixture, "after the folder's Refresh");
      const music = (await app.rows()).find((row) => row.name === "music");
      const shown = parseSize(music.logical);
      assert.ok(Math.abs(shown.bytes - 150000) <= shown.slack, `music reads ${music.logical}`);
      await app.waitFor(() => window.__e2e.calls.some((c) => c.command === "release_scan"), "the refreshed scan's release");
      assert.deepEqual((await app.calls("release_scan")).map((c) => c.args.scan_id), [secondScan]);
      assert.equal(await app.banner(), null);
    });
  } finally {
    await world.remove();
  }
});

// Every file below `root`, relative, sorted.
function filesBelow(root) {
  return fs.readdirSync(root, { recursive: true }).filter((name) => fs.lstatSync(path.join(root, name)).isFile()).sort();
}

test("a row moved to the trash while a refresh's results are held back is that row's own file", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  world.seedSettings({ recentRoots: [fixture] });
  try {
    await withApp(world, "8b-refresh-trash", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      await scanFromRecent(app, fixture);
      const firstScan = (await app.calls("get_scan_summary"))[0].args.scan_id;

      // Files appear in big (walked first): the refreshed tree numbers every later node anew.
      for (const name of ["n1", "n2", "n3"]) fs.writeFileSync(path.join(fixture, "big", name), Buffer.alloc(10, 0x63));
      const before = filesBelow(fixture);
      await app.holdQueriesExcept(firstScan);
      await app.clearCalls();
      await app.clickRow("big", "Refresh");
      await app.waitFor(() => window.__e2e.held.length > 0, "the refreshed scan's first query, held back");
      await app.waitFor(() => !document.querySelector(".scan-progress"), "the refresh's walk to end");

      // The rows on screen are still the first scan's: Move to Trash on one of them.
      await app.clickRow("zeta.log", "Move to Trash", { later: true });
      assert.equal(await app.acceptQuestion(true), `Move ${path.join(fixture, "zeta.log")} to Trash?`);
      await app.waitFor(() => window.__e2e.calls.some((c) => c.command === "trash_item"), "the move");
      for (let i = 0; i < 50 && fs.existsSync(path.join(fixture, "zeta.log")); i++) await new Promise((r) => setTimeout(r, 100));
      const [move] = await app.calls("trash_item");
      assert.equal(move.args.scan_id, firstScan, "the move names the scan its row came from");
      assert.equal(move.args.expected_path, path.join(fixture, "zeta.log"));
      assert.deepEqual(filesBelow(fixture), before.filter((name) => name !== "zeta.log"), "the row's own file went, and nothing else");
      assert.ok(fs.existsSync(path.join(world.trashFiles, "zeta.log")));

      // The refresh's results, then the walk of the root that the move asked for: zeta.log is gone.
      await app.releaseQueries();
      await app.waitForResults("12");
      assert.equal(await app.banner(), null);
    });
  } finally {
    await world.remove();
  }
});

test("find *.mov and reveal the largest, walk the table by keyboard, switch to the dark theme", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  world.seedSettings({ recentRoots: [fixture] });
  try {
    await withApp(world, "10-find-keyboard-dark", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      await scanFromRecent(app, fixture);

      await app.pressKey("f", { ctrl: true });
      assert.equal(await app.js(() => document.activeElement?.id), "find-field");
      await app.typeText("*.MOV");
      await app.waitFor(() => document.querySelector(".find-summary")?.textContent === "2 matches", "the two matches");
      const found = await app.js(() =>
        [...document.querySelectorAll(".found-row")].map((row) => [row.querySelector(".found-title").textContent, row.querySelector(".found-folder").textContent]),
      );
      const big = path.join(fixture, "big");
      assert.deepEqual(found, [
        ["video.mov", big],
        ["clip.mov", big],
      ]);
      assert.deepEqual((await app.calls("find_nodes")).map((call) => call.args.query), ["*.MOV"]);

      // Enter reveals the largest match: its folder opens, its row is selected, the table has the keys.
      await app.pressKey("Enter");
      await app.waitFor(() => document.querySelector('[aria-selected="true"] .name-cell .truncate')?.textContent === "video.mov", "the revealed row");
      await app.waitFor(() => document.activeElement?.getAttribute("role") === "treegrid", "the table to take the focus");
      assert.deepEqual(await app.selection(), { name: "video.mov", level: 2, expanded: null, focused: true });

      const walk = [
        ["ArrowDown", { name: "clip.mov", level: 2, expanded: null }],
        ["ArrowLeft", { name: "big", level: 1, expanded: "true" }],
        ["ArrowLeft", { name: "big", level: 1, expanded: "false" }],
        ["End", { name: BY_SIZE.at(-1), level: 1, expanded: null }],
        ["Home", { name: "big", level: 1, expanded: "false" }],
        ["ArrowRight", { name: "big", level: 1, expanded: "true" }],
      ];
      for (const [key, wanted] of walk) {
        await app.pressKey(key);
        await app.waitFor(
          (expected) => {
            const row = document.querySelector('[role=treegrid] [aria-selected="true"]');
            return row?.querySelector(".name-cell .truncate").textContent === expected.name && row.getAttribute("aria-expanded") === expected.expanded;
          },
          `${key} to select ${wanted.name}`,
          WAIT_MS,
          wanted,
        );
        assert.deepEqual(await app.selection(), { ...wanted, focused: true }, key);
      }

      await app.click('input[name="theme"][value="dark"]');
      await app.waitFor(() => getComputedStyle(document.documentElement).getPropertyValue("--ground").trim() === "#16191d", "the dark colours");
      // The choice is written at once, beside the roots record, which stays as it was.
      for (let tries = 0; world.readSettings().theme === undefined && tries < 50; tries++) await new Promise((resolve) => setTimeout(resolve, 100));
      assert.deepEqual(world.readSettings(), { roots: { recentRoots: [fixture], favoriteRoots: [] }, theme: "dark" });
    });
  } finally {
    await world.remove();
  }
});

// A tmpfs mounted at `dir`, or why it cannot be (a machine or container without the right to mount).
function mountTmpfs(dir) {
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=4m", "corvane-e2e", dir], { stdio: "pipe" });
    return null;
  } catch (error) {
    return `mounting a tmpfs is not possible here: ${String(error.stderr || error.message).trim()}`;
  }
}

// Each shown row's name, the mark under it and its logical size.
function markedRows(app) {
  return app.js(() =>
    Object.fromEntries(
      [...document.querySelectorAll(".virtual-table .file-row")].map((row) => [
        row.querySelector(".name-cell .truncate").textContent.trim(),
        { mark: row.querySelector(".row-mark")?.textContent.trim() ?? null, logical: row.querySelector(".size-cell").textContent.trim() },
      ]),
    ),
  );
}

test("a folder with a file system mounted inside, a hard link and an exclusion: marked rows, and the totals say what they left out", { timeout: SCENARIO_TIMEOUT }, async (t) => {
  const world = new World();
  const fixture = world.fixture();
  const scratch = path.join(fixture, "scratch");
  fs.mkdirSync(scratch);
  const refused = mountTmpfs(scratch);
  if (refused !== null) {
    await world.remove();
    t.skip(refused);
    return;
  }
  try {
    fs.writeFileSync(path.join(scratch, "inside.bin"), Buffer.alloc(100000, 0x62));
    // A second name of alpha.bin, and a folder the stored exclusions leave out.
    fs.linkSync(path.join(fixture, "alpha.bin"), path.join(fixture, "alpha-again.bin"));
    fs.mkdirSync(path.join(fixture, "node_modules"));
    fs.writeFileSync(path.join(fixture, "node_modules", "index.js"), Buffer.alloc(30000, 0x63));
    world.seedSettings({ recentRoots: [fixture] }, { exclusions: ["node_modules"] });

    await withApp(world, "11b-mounted-file-system-scanned", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      // A pattern the backend refuses gets its text in the options and changes nothing stored.
      await app.click(".options-action");
      await app.waitFor(() => document.querySelectorAll(".exclusion-list li").length === 1, "the stored exclusion in the options");
      await app.js(() => document.querySelector(".exclusion-add input").focus());
      await app.typeText("[abc");
      await app.click(".exclusion-add button[type=submit]");
      const refusal = await app.waitFor(() => document.querySelector(".exclusion-refusal")?.textContent, "the backend's refusal");
      assert.equal(refusal, 'Pattern 2 "[abc" is not a valid pattern: a "[" is never closed');
      assert.deepEqual(world.readSettings().exclusions, ["node_modules"]);
      await app.click(".scan-options-body header button");
      await app.waitFor(() => document.querySelector("dialog.scan-options") === null, "the options to close");

      await app.clickShortcut("Recent", fixture);
      await app.waitFor(() => !document.querySelector(".scan-progress") && document.querySelector(".metrics-band .left-out") !== null, "the scan's results");
      await app.waitFor(() => document.querySelectorAll(".virtual-table .file-row").length > 0, "the table");

      const [start] = await app.calls("start_scan");
      assert.deepEqual(
        { ...start.args.options },
        { includeHidden: true, stayOnFilesystem: true, followSymlinks: false, computeAllocated: true, countLinksOnce: true, enterNetworkFilesystems: false, exclusions: ["node_modules"] },
      );
      // Neither the mount's file, nor the excluded one, nor the second name adds to the totals.
      assert.equal((await app.metrics()).Logical, FIXTURE_TOTALS.logical);
      assert.equal(await app.text(".metrics-band .left-out"), "1 other file system and 1 excluded item not counted · 1 hard link counted once");

      const rows = await markedRows(app);
      assert.deepEqual(rows.scratch, { mark: "Other file system · tmpfs", logical: "—" });
      assert.deepEqual(rows.node_modules, { mark: "Excluded", logical: "—" });
      const names = ["alpha.bin", "alpha-again.bin"];
      assert.deepEqual(names.map((name) => rows[name].logical), ["146 KB", "146 KB"], "both names show the file's size");
      assert.deepEqual(names.map((name) => rows[name].mark).sort(), [null, "Hard link"].sort(), "one name is counted, the other marked");
      const link = names.find((name) => rows[name].mark === "Hard link");
      const counted = names.find((name) => name !== link);
      await app.waitFor(
        (wanted) => document.querySelector(".row-mark.link")?.title.includes(wanted),
        "the link's tooltip to name the counted path",
        WAIT_MS,
        path.join(fixture, counted),
      );
      const scratchRow = (await app.rows()).find((row) => row.name === "scratch");
      assert.deepEqual(scratchRow.disclosure, { title: "Expand", disabled: true });
      assert.ok(scratchRow.actions.includes("Scan this file system"), JSON.stringify(scratchRow.actions));
      console.log(`screenshot: ${await app.screenshot("11a-mounted-file-system-marked")}`);

      // A folder joins the exclusions by its path, saved beside the roots; the notice offers the scan.
      await app.clickRow("docs", "Exclude from scans");
      await app.waitFor(() => document.querySelector(".notice-banner") !== null, "the exclusion notice");
      for (let tries = 0; (world.readSettings().exclusions ?? []).length < 2 && tries < 50; tries++) await new Promise((resolve) => setTimeout(resolve, 100));
      assert.deepEqual(world.readSettings(), { roots: { recentRoots: [fixture], favoriteRoots: [] }, exclusions: ["node_modules", path.join(fixture, "docs")] });
      await app.click(".notice-banner .text-button");
      await app.waitFor(() => !document.querySelector(".scan-progress") && /2 excluded items/.test(document.querySelector(".metrics-band .left-out")?.textContent ?? ""), "the scan without docs");
      assert.equal((await markedRows(app)).docs?.mark, "Excluded");

      // Scan this file system: a scan of its own, rooted at the mount.
      await app.clickRow("scratch", "Scan this file system");
      await app.waitFor((root) => document.querySelector(".scan-title strong")?.textContent === root, "the scan of the mount", WAIT_MS, scratch);
      await app.waitForResults("1");
      assert.equal((await app.metrics()).Logical, "98 KB");
      assert.equal(await app.banner(), null);
    });
  } finally {
    // Detached even while something still holds it, so the world can be removed.
    execFileSync("umount", ["--lazy", scratch]);
    await world.remove();
  }
});

test("saved scans: the last scan shows at start, Rescan walks anew, and the changes since are listed", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  world.seedSettings({ recentRoots: [fixture] });
  const sizeOfRecent = (app) =>
    app.js((root) => document.querySelector(`.sidebar .shortcut-scan[title="${root}"] small`)?.textContent ?? null, fixture);
  try {
    await withApp(world, "13a-first-scan", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      await scanFromRecent(app, fixture);
      // Once saved, the recent folder says when it was scanned and how large it was.
      await app.waitFor((root) => document.querySelector(`.sidebar .shortcut-scan[title="${root}"] small`), "the saved scan in the recent list", WAIT_MS, fixture);
      assert.equal(await sizeOfRecent(app), `just now · ${FIXTURE_TOTALS.logical}`);
    });

    // Between the two runs: a file grew, one vanished, one appeared.
    fs.appendFileSync(path.join(fixture, "big", "video.mov"), Buffer.alloc(200000, 0x62));
    fs.rmSync(path.join(fixture, "zeta.log"));
    fs.writeFileSync(path.join(fixture, "docs", "new.iso"), Buffer.alloc(60000, 0x63));

    await withApp(world, "13b-saved-at-start", async (app) => {
      // The saved scan is on screen without a walk: the totals of the first run, under its banner.
      await app.waitFor(() => document.querySelector(".saved-banner")?.textContent.includes("Saved just now"), "the saved scan's banner");
      await app.waitForResults(FIXTURE_TOTALS.files);
      assert.equal((await app.metrics()).Logical, FIXTURE_TOTALS.logical);
      const commands = await app.js(() => window.__e2e.calls.map((call) => call.command));
      assert.ok(!commands.includes("start_scan"), `no walk ran: ${commands}`);
    });

    await withApp(world, "13c-changes", async (app) => {
      await app.waitFor(() => document.querySelector(".saved-banner") !== null, "the saved scan's banner");
      await app.waitForResults(FIXTURE_TOTALS.files);
      await app.js(() => [...document.querySelectorAll(".saved-banner button")].find((b) => b.textContent.includes("Rescan")).click());
      await app.waitFor(() => !document.querySelector(".saved-banner") && !document.querySelector(".scan-progress"), "the live scan");
      await app.waitForResults(FIXTURE_TOTALS.files);
      await app.waitFor(() => document.querySelector(".changes-bar button")?.textContent.includes("Changes since"), "the changes toggle");
      await app.js(() => document.querySelector(".changes-bar button").click());
      await app.waitFor(() => document.querySelector(".changes-totals") !== null, "the comparison");
      const view = await app.js(() => {
        const list = (title) =>
          [...document.querySelectorAll(".change-list")]
            .find((section) => section.querySelector("h3").textContent.startsWith(title))
            .querySelectorAll(".change-row");
        const rows = (title) => [...list(title)].map((row) => [row.querySelector(".change-name").textContent, row.querySelector(".change-size").textContent]);
        return {
          totals: [...document.querySelectorAll(".changes-totals span")].map((span) => span.textContent),
          grew: rows("Grew most"),
          shrank: rows("Shrank most"),
          removed: rows("Removed"),
          struck: [...list("Removed")].every((row) => getComputedStyle(row.querySelector(".change-name")).textDecorationLine === "line-through"),
        };
      });
      assert.deepEqual(view, {
        totals: ["+254 KB grew or appeared", "\u22129.8 KB shrank or vanished", "1 new", "1 removed"],
        grew: [
          ["video.mov", "+195 KB"],
          ["new.iso", "New"],
        ],
        shrank: [],
        removed: [["zeta.log", "\u22129.8 KB"]],
        struck: true,
      });
      // A file that grew shows itself in the table when chosen: its folder opens, its row selected.
      await app.js(() => document.querySelector(".change-list .change-reveal").click());
      await app.waitFor(() => document.querySelector(".file-row.selected .name-cell")?.textContent.includes("video.mov"), "video.mov selected in the table");
    });
  } finally {
    await world.remove();
  }
});

// A tree that takes the application several seconds to walk: four parts of 40 folders of 1,250
// sparse files of 1 MiB each, so every part holds exactly 50,000 files and 48.8 GiB ("49 GB").
const WALKED = { parts: 4, shelves: 40, files: 1250, fileBytes: 1 << 20 };

function writeWalkedTree(root) {
  for (let part = 1; part <= WALKED.parts; part++) {
    for (let shelf = 0; shelf < WALKED.shelves; shelf++) {
      const dir = path.join(root, `part${part}`, `shelf${String(shelf).padStart(2, "0")}`);
      fs.mkdirSync(dir, { recursive: true });
      for (let file = 0; file < WALKED.files; file++) {
        const fd = fs.openSync(path.join(dir, `item${file}.dat`), "w");
        fs.ftruncateSync(fd, WALKED.fileBytes);
        fs.closeSync(fd);
      }
    }
  }
}

// Notes, from before the scan starts, whether the table or the map was ever emptied once it had
// shown something: the final results must replace the tree walked so far without a blank frame.
function watchForBlankFrames() {
  const watch = { rows: false, rowsGone: false, map: false, mapGone: false };
  window.__blank = watch;
  const check = () => {
    if (document.querySelectorAll(".virtual-table .file-row").length > 0) watch.rows = true;
    else if (watch.rows) watch.rowsGone = true;
    const canvas = document.querySelector(".map-canvas");
    if (canvas && !canvas.hidden) watch.map = true;
    else if (watch.map) watch.mapGone = true;
  };
  new MutationObserver(check).observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["hidden"] });
}

// A table row's logical size and whether it carries the mark of a folder still being walked.
function rowState(app, name) {
  return app.js((wanted) => {
    const row = [...document.querySelectorAll(".virtual-table .file-row")].find((r) => r.querySelector(".name-cell .truncate")?.textContent.trim() === wanted);
    if (!row) return null;
    const marker = row.querySelector(".row-marker.unfinished");
    return { logical: row.querySelectorAll(".size-cell")[0]?.textContent.trim(), mark: marker?.title ?? null, walking: document.querySelector(".table-region.walking") !== null };
  }, name);
}

test("browse while the scan runs: a folder opened mid-scan fills, then the final results take over without a blank frame", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const root = world.folder("walked");
  writeWalkedTree(root);
  world.seedSettings({ recentRoots: [root] });
  const partBytes = WALKED.shelves * WALKED.files * WALKED.fileBytes;
  const totalFiles = WALKED.parts * WALKED.shelves * WALKED.files;
  try {
    await withApp(world, "19-browse-while-scanning", async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      await app.js(watchForBlankFrames);
      await app.clearCalls();
      await app.clickShortcut("Recent", root);

      // The tree walked so far: rows while the walk runs, a part still being walked among them.
      const part = await app.waitFor(
        () => {
          if (!document.querySelector(".table-region.walking")) return null;
          const row = [...document.querySelectorAll(".virtual-table .file-row")].find((r) => r.querySelector(".row-marker.unfinished") && !r.querySelector(".disclosure").disabled);
          return row?.querySelector(".name-cell .truncate").textContent.trim() ?? null;
        },
        "a part still being walked in the table while the scan runs",
      );
      const first = await rowState(app, part);
      assert.equal(first.mark, "Still being walked: the size so far");
      const firstBytes = parseSize(first.logical).bytes;
      assert.ok(firstBytes < partBytes, `${part} shows its size so far: ${first.logical}`);
      // The walk's count, path and Cancel stay in view; the items cannot be acted on yet.
      assert.match(await app.text(".scan-progress.compact"), /entries/);
      assert.ok((await app.toolbar()).buttons.includes("Cancel scan"));
      const titles = (await app.rows()).find((row) => row.name === part).actionTitles;
      assert.ok(titles.every((title) => title.startsWith("The scan is still running")), JSON.stringify(titles));

      await app.clickRow(part, "disclosure");
      await app.waitFor(
        (parts) => document.querySelectorAll(".virtual-table .file-row").length > parts && document.querySelector(".table-region.walking") !== null,
        "the part's folders under it mid-scan",
        WAIT_MS,
        WALKED.parts,
      );
      console.log(`screenshot: ${await app.screenshot("19-browse-mid-scan")}`);

      // It fills: its size grows, and its mark goes once it has been walked (at the latest with the final results).
      await app.waitFor(
        (name, before) => {
          const row = [...document.querySelectorAll(".virtual-table .file-row")].find((r) => r.querySelector(".name-cell .truncate")?.textContent.trim() === name);
          return row !== undefined && row.querySelectorAll(".size-cell")[0]?.textContent.trim() !== before;
        },
        `${part} to grow`,
        60000,
        part,
        first.logical,
      );
      const grown = await rowState(app, part);
      if (grown.walking) console.log(`screenshot: ${await app.screenshot("19-browse-filling")}`);
      assert.ok(parseSize(grown.logical).bytes > firstBytes, `${part} grew from ${first.logical} to ${grown.logical}`);
      await app.waitFor(
        (name) => {
          const row = [...document.querySelectorAll(".virtual-table .file-row")].find((r) => r.querySelector(".name-cell .truncate")?.textContent.trim() === name);
          return row !== undefined && row.querySelector(".row-marker") === null;
        },
        `${part}'s unfinished mark to go`,
        60000,
        part,
      );
      const finishedWhileWalking = (await rowState(app, part)).walking;
      console.log(`${part}: ${first.logical} when first seen, ${grown.logical} a round later, mark gone ${finishedWhileWalking ? "while the walk went on" : "with the final results"}`);

      await app.waitForResults(new Intl.NumberFormat("en-US").format(totalFiles), 120000);
      const [walked, firstRows] = await app.js(() => [window.__e2e.lastEventAt, window.__e2e.seen["file-row"]].map((at) => (at - window.__e2e.seen["scan-progress"]) / 1000));
      const asked = {};
      for (const call of await app.calls()) asked[call.command] = (asked[call.command] ?? 0) + 1;
      console.log(`the walk took about ${walked.toFixed(1)} s in the application, its first rows shown after ${firstRows.toFixed(2)} s; asked: ${JSON.stringify(asked)}`);
      // The final results replace the tree so far: the totals of the whole walk in the panels,
      // no mark left, the part opened mid-scan still open.
      await app.waitFor(
        () => {
          const panel = [...document.querySelectorAll(".inspector .insight-panel")].find((p) => p.querySelector("h2")?.textContent.trim() === "Extensions");
          return panel?.querySelector(".insight-row strong")?.textContent.trim() === "195 GB" && document.querySelector(".row-marker") === null;
        },
        "the final results in the table and the panels",
      );
      assert.ok((await app.rows()).some((row) => row.indent === 28), `${part} is still open`);
      assert.equal((await app.rows()).find((row) => row.name === part).disclosure.title, "Collapse");
      await app.clickRow(part, "disclosure");
      await app.waitFor((parts) => document.querySelectorAll(".virtual-table .file-row").length === parts, "the part closed", WAIT_MS, WALKED.parts);
      assert.deepEqual((await app.rows()).map((row) => row.logical), Array(WALKED.parts).fill("49 GB"));
      assert.deepEqual(await app.js(() => window.__blank), { rows: true, rowsGone: false, map: true, mapGone: false });
    });
  } finally {
    await world.remove();
  }
});
