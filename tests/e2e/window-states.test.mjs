// The window in the states a first walk through it meets: every width it allows with a folder
// fourteen levels deep, a cancelled scan, an item moved to the trash twice, an export, and a scan
// file with an unreadable folder and names that repeat, read again and then failing. Each
// scenario runs the real application in a world of its own and leaves screenshots behind.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { App, WAIT_MS } from "./lib/app.mjs";
import { answerFileDialog } from "./lib/dialogs.mjs";
import { FIXTURE_TOTALS, World } from "./lib/world.mjs";

const SCENARIO_TIMEOUT = 240000;
const WIDTHS = [960, 1024, 1100, 1180, 1280, 1600];
const DEPTH = 14;

async function withApp(world, body) {
  const app = await App.launch(world);
  try {
    await body(app);
  } finally {
    await app.dismissAnyQuestion();
    await app.close();
  }
}

async function scanRecent(app, root, files) {
  await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
  await app.clearCalls();
  await app.clickShortcut("Recent", root);
  await app.waitForResults(files);
}

async function resizeViewport(app, width) {
  const outer = await app.windowRect();
  const inner = await app.viewport();
  await app.setWindowRect({ width: outer.width - inner.width + width, height: outer.height });
  await app.waitFor((wanted) => window.innerWidth === wanted, `the viewport to be ${width} px wide`, undefined, width);
}

// Opens the table's folders one below the other, down to the last of `names`.
async function openFolders(app, names) {
  for (const name of names) {
    await app.clickRow(name, "disclosure");
    await app.waitFor(
      (wanted) =>
        [...document.querySelectorAll(".file-row")].some(
          (row) => row.querySelector(".name-cell .truncate")?.textContent === wanted && row.getAttribute("aria-expanded") === "true",
        ),
      `${name} to open`,
      undefined,
      name,
    );
  }
}

function rowMarkers(app) {
  return app.js(() =>
    [...document.querySelectorAll(".file-row")]
      .filter((row) => row.querySelector(".row-marker"))
      .map((row) => ({ name: row.querySelector(".name-cell .truncate").textContent, marker: row.querySelector(".row-marker").getAttribute("aria-label") })),
  );
}

test("at every width from 960 px every row's actions are in view, fourteen folders down", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  const levels = Array.from({ length: DEPTH }, (_, i) => `level-${i + 1}`);
  fs.mkdirSync(path.join(fixture, ...levels), { recursive: true });
  fs.writeFileSync(path.join(fixture, ...levels, "bottom-of-the-tree.txt"), "bottom");
  world.seedSettings({ recentRoots: [fixture] });
  try {
    await withApp(world, async (app) => {
      await scanRecent(app, fixture, String(Number(FIXTURE_TOTALS.files) + 1));
      await openFolders(app, levels);
      for (const width of WIDTHS) {
        await resizeViewport(app, width);
        const got = await app.js(() => {
          const table = document.querySelector(".virtual-table");
          const right = table.getBoundingClientRect().left + table.clientWidth;
          return {
            sideways: table.scrollWidth > table.clientWidth,
            outside: [...document.querySelectorAll(".file-row")]
              .filter((row) => [...row.querySelectorAll(".row-actions button")].some((b) => b.getBoundingClientRect().right > right + 0.5))
              .map((row) => row.querySelector(".name-cell .truncate").textContent),
            deepest: (() => {
              const row = [...document.querySelectorAll(".file-row")].find((r) => r.querySelector(".name-cell .truncate").textContent === "bottom-of-the-tree.txt");
              const name = row.querySelector(".name-cell .truncate");
              return { shown: name.getBoundingClientRect().width, whole: name.scrollWidth, title: name.title };
            })(),
            inspector: getComputedStyle(document.querySelector(".inspector")).display !== "none",
            toggle: getComputedStyle(document.querySelector(".insights-toggle")).display !== "none",
          };
        });
        assert.equal(got.sideways, false, `${width} px: no sideways scrolling`);
        assert.deepEqual(got.outside, [], `${width} px: rows whose actions are cut`);
        assert.ok(got.deepest.shown >= Math.min(got.deepest.whole, 80) - 1, `${width} px: the deepest name shows ${got.deepest.shown} px`);
        assert.equal(got.deepest.title, path.join(fixture, ...levels, "bottom-of-the-tree.txt"));
        assert.equal(got.inspector, width >= 1100, `${width} px: the inspector`);
        assert.equal(got.toggle, width < 1100, `${width} px: the Show insights control`);
        await app.screenshot(`widths-${width}`);
      }
    });
  } finally {
    await world.remove();
  }
});

test("a cancelled scan says its sizes are partial, marks the folders not walked and scans again", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const many = world.folder("many");
  // Enough entries that the walk is still running when the first events reach the page.
  for (let d = 0; d < 600; d++) {
    const dir = path.join(many, `dir-${String(d).padStart(3, "0")}`);
    fs.mkdirSync(dir);
    for (let f = 0; f < 250; f++) fs.writeFileSync(path.join(dir, `f${f}`), "");
  }
  world.seedSettings({ recentRoots: [many] });
  try {
    await withApp(world, async (app) => {
      await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
      // Cancel as soon as the first events arrive; note the metrics band as it stood then.
      await app.js(() => {
        window.addEventListener(
          "corvane-channel-batch",
          () =>
            setTimeout(() => {
              window.__runningMetrics = document.querySelector(".metrics-band").textContent;
              document.querySelector('.toolbar [aria-label="Cancel scan"]')?.click();
            }, 150),
          { once: true },
        );
      });
      await app.clickShortcut("Recent", many);
      await app.waitFor(() => document.querySelector(".partial-banner") !== null, "the partial scan's banner");
      await app.waitFor(() => document.querySelectorAll(".file-row").length > 0, "the partial results");
      assert.match(await app.js(() => window.__runningMetrics), /Entries so far[\d,]+/, "the band counted while the scan ran");
      const banner = await app.text(".partial-banner .banner-text");
      assert.match(banner, /^Cancelled after [\d,]+ entries: sizes so far\. Folders not walked are marked\.$/);
      const markers = await rowMarkers(app);
      assert.ok(markers.length > 0, "folders not walked are marked");
      assert.ok(markers.every((m) => m.marker === "Not walked to the end: the scan was cancelled, its sizes are partial"), JSON.stringify(markers));
      assert.equal(await app.text(".partial-banner .banner-action"), "Scan again");
      await app.screenshot("cancelled-scan");

      // A folder walked again is whole; the rest of the scan is still partial.
      const refreshed = markers[0].name;
      await app.clearCalls();
      await app.clickRow(refreshed, "Refresh");
      await app.waitFor(() => window.__e2e.calls.some((c) => c.command === "get_children"), "the refresh's results", 60000);
      await app.waitFor(
        (name) =>
          !document.querySelector(".scan-progress") &&
          [...document.querySelectorAll(".file-row")].some((row) => row.querySelector(".name-cell .truncate").textContent === name && !row.querySelector(".row-marker")),
        "the refreshed folder without its marker",
        60000,
        refreshed,
      );
      assert.ok(await app.js(() => document.querySelector(".partial-banner") !== null), "the scan is still partial");

      await app.click(".partial-banner .banner-action");
      // Counts are written in the locale's way: compared by their digits.
      await app.waitFor(
        () => {
          // The walk's tree so far stays on screen until the final results replace it.
          if (document.querySelector(".scan-progress") || document.querySelectorAll(".file-row").length === 0) return false;
          if (document.querySelector(".row-marker.walking")) return false;
          const files = [...document.querySelectorAll(".metrics-band .metric")].find((t) => t.querySelector("span").textContent === "Files");
          return files?.querySelector("strong").textContent.replace(/\D/g, "") === "150000";
        },
        "the whole scan's results",
        90000,
      );
      assert.equal(await app.js(() => document.querySelector(".partial-banner")), null);
      assert.deepEqual(await rowMarkers(app), []);
    });
  } finally {
    await world.remove();
  }
});

test("an item moved to the trash a second time is said to be in the trash; the banner closes; export says where it went", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const fixture = world.fixture();
  world.seedSettings({ recentRoots: [fixture] });
  const victim = path.join(fixture, "trash-me.txt");
  const exported = path.join(world.dir, "fixture-export.json");
  try {
    await withApp(world, async (app) => {
      await scanRecent(app, fixture, FIXTURE_TOTALS.files);
      const firstScan = (await app.calls("get_scan_summary"))[0].args.scan_id;
      // The walk that follows a move is held back, as on a slow disk: the row moved stays on
      // screen, and a second move of it reaches the backend.
      await app.holdQueriesExcept(firstScan);
      await app.clearCalls();
      for (let time = 1; time <= 2; time++) {
        await app.clickRow("trash-me.txt", "Move to Trash", { later: true });
        assert.equal(await app.acceptQuestion(true), `Move ${victim} to Trash?`);
        await app.waitFor((count) => window.__e2e.calls.filter((c) => c.command === "trash_item").length === count, "the move", WAIT_MS, time);
        if (time === 1) {
          await app.waitFor(() => window.__e2e.held.length > 0, "the following walk's first query, held back");
          await app.waitFor(() => !document.querySelector(".scan-progress"), "the following walk to end");
        }
      }
      await app.waitFor(() => document.querySelector(".error-banner") !== null, "the second move's answer");
      assert.equal(await app.text(".error-banner .banner-text"), `${victim} is already in the trash`);
      await app.waitFor(() => document.querySelector(".stale-refresh") !== null, "the Stale badge's Refresh");
      assert.equal(await app.text(".stale-refresh"), "Refresh changed folders");
      assert.equal((await app.toolbar()).buttons.at(-1), "Scan again");
      await app.screenshot("trash-twice");
      await app.click(".error-banner .banner-close");
      assert.equal(await app.banner(), null, "the close button clears the banner");

      // Again, then the walk that follows the first move, once let through, clears it.
      await app.clickRow("trash-me.txt", "Move to Trash", { later: true });
      await app.acceptQuestion(true);
      await app.waitFor(() => document.querySelector(".error-banner") !== null, "the banner again");
      await app.releaseQueries();
      await app.waitForResults(String(Number(FIXTURE_TOTALS.files) - 1));
      await app.waitFor(() => document.querySelector(".error-banner") === null, "the banner to clear after the walk");

      await app.click('.toolbar [title="Export Scan…"]', { later: true });
      await answerFileDialog("Export Scan", exported);
      await app.waitFor(() => document.querySelector(".notice-banner") !== null, "the export's notice");
      // The notice names the file the dialog confirmed, which is there.
      const notice = await app.text(".notice-banner .banner-text");
      assert.ok(notice.startsWith(`Scan exported to ${world.dir}/`), notice);
      assert.ok(fs.existsSync(notice.slice("Scan exported to ".length)), notice);
      await app.screenshot("exported");
    });
  } finally {
    await world.remove();
  }
});

// A scan file as another machine's disk-usage tool writes it: a folder it could not read, and two
// folders named "lib".
function writeScanFile(file) {
  const scan = [
    1,
    2,
    { progname: "peer", progver: "1.0", timestamp: 0 },
    [
      { name: "/srv/usr-with-a-long-folder-name" },
      [{ name: "lib" }, { name: "a.so", asize: 500000, dsize: 503808 }],
      [{ name: "locked", read_error: true }],
      [{ name: "local" }, [{ name: "lib" }, { name: "b.so", asize: 300000, dsize: 303104 }]],
    ],
  ];
  fs.writeFileSync(file, JSON.stringify(scan));
}

test("a scan file: its unreadable folder marked, repeated names told apart, its name whole, read again and then failing", { timeout: SCENARIO_TIMEOUT }, async () => {
  const world = new World();
  const file = path.join(world.dir, "usr-scan-of-the-build-server.json");
  writeScanFile(file);
  try {
    await withApp(world, async (app) => {
      await resizeViewport(app, 1600);
      await app.waitFor(() => document.querySelector(".secondary-action") !== null, "the Open Scan File button");
      await app.click(".secondary-action", { later: true });
      await answerFileDialog("Open Scan File", file);
      await app.waitForResults("2");

      await openFolders(app, ["local"]);
      const markers = await rowMarkers(app);
      assert.deepEqual(markers, [{ name: "locked", marker: "Could not be read: could not be read when the scan file was made" }]);
      const folders = (await app.insights())["Largest Folders"];
      assert.deepEqual(
        folders.map(([label]) => label),
        ["…/usr-with-a-long-folder-name/lib", "local", "…/local/lib", "locked"],
      );
      assert.ok(await app.js(() => document.querySelector(".inspector .insight-row .row-icon-unreadable") !== null), "locked is marked in Largest Folders");
      const badge = await app.js(() => {
        const name = document.querySelector(".file-badge .truncate");
        return { text: name.textContent, cut: name.scrollWidth > name.clientWidth };
      });
      assert.deepEqual(badge, { text: path.basename(file), cut: false });
      assert.equal((await app.toolbar()).buttons.at(-1), "Read file again");
      await app.screenshot("scan-file-1600");

      // Read again: the same file gives the same results; a damaged one fails and says so, and
      // the scan read before stays on screen.
      await app.clearCalls();
      await app.click('.toolbar [title="Read file again"]');
      await app.waitForResults("2");
      assert.equal((await app.calls("open_scan_file")).length, 1);
      fs.writeFileSync(file, "[1, 2, {}, [{\"name\": 5}]]");
      await app.click('.toolbar [title="Read file again"]');
      await app.waitFor(() => document.querySelector(".error-banner") !== null, "the failure");
      const toolbar = await app.toolbar();
      assert.equal(toolbar.small, "usr-with-a-long-folder-name");
      assert.equal(toolbar.buttons.at(-1), "Read file again");
      assert.ok((await app.rows()).some((row) => row.name === "local"), "the scan read before is still shown");
      assert.doesNotMatch(await app.text(".error-banner .banner-text"), /os error/);
      await app.screenshot("scan-file-failed");
    });
  } finally {
    await world.remove();
  }
});
