// The page driven from the keyboard against the fake bridge's tree: the sidebar and insight rows
// with Enter, the results table as a tree grid (moving, opening, closing, the item actions, F5),
// the selection across a re-sort, and Tab following the screen.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startBrowser } from "./harness.mjs";
import { callsOf, expand, ROW_HEIGHT, rowNamed, scanVolume, scrollTable } from "./steps.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

const grid = (page) => page.getByRole("treegrid", { name: "Folder contents" });

// The selected row as the grid tells it: its name, level, open state, and whether the grid
// names it as its active row.
function selection(page) {
  return page.evaluate(() => {
    const rows = [...document.querySelectorAll('[role=treegrid] [role=row][aria-selected="true"]')];
    const row = rows[0];
    if (!row) return null;
    const table = document.querySelector(".virtual-table").getBoundingClientRect();
    const box = row.getBoundingClientRect();
    return {
      name: row.querySelector(".name-cell .truncate").textContent,
      level: Number(row.getAttribute("aria-level")),
      expanded: row.getAttribute("aria-expanded"),
      active: document.querySelector("[role=treegrid]").getAttribute("aria-activedescendant") === row.id,
      inView: box.top >= table.top - 0.5 && box.bottom <= table.bottom + 0.5,
      count: rows.length,
    };
  });
}

async function press(page, key, wanted) {
  await page.keyboard.press(key);
  await page.waitForFunction(
    (name) => document.querySelector('[role=treegrid] [aria-selected="true"] .name-cell .truncate')?.textContent === name,
    wanted,
  );
  return selection(page);
}

test("Enter on a volume row scans it, and the grid is walked with the arrow keys", async () => {
  const { page, failures } = await browser.open({ bridge: {} });
  await page.locator(".root-row", { hasText: "/data" }).focus();
  await page.keyboard.press("Enter");
  await page.locator(".file-row").first().waitFor();

  await grid(page).focus();
  assert.deepEqual(await selection(page), { name: "huge.bin", level: 1, expanded: null, active: true, inView: true, count: 1 });
  assert.equal(await press(page, "ArrowDown", "bulk-4").then((s) => s.name), "bulk-4");
  assert.equal((await press(page, "End", "empty-dir")).inView, true);
  await press(page, "Home", "huge.bin");
  await rowNamed(page, "deep").locator(".name-cell").click();

  // Right opens, then enters; Left closes, then climbs.
  await page.keyboard.press("ArrowRight");
  await rowNamed(page, "level-1").waitFor();
  assert.equal((await selection(page)).expanded, "true");
  assert.deepEqual(await press(page, "ArrowRight", "level-1"), { name: "level-1", level: 2, expanded: "false", active: true, inView: true, count: 1 });
  await page.keyboard.press("ArrowRight");
  await rowNamed(page, "level-2").waitFor();
  assert.deepEqual(await press(page, "ArrowRight", "level-2").then((s) => s.level), 3);
  await press(page, "ArrowLeft", "level-1");
  await page.keyboard.press("ArrowLeft");
  await rowNamed(page, "level-2").waitFor({ state: "detached" });
  assert.equal((await selection(page)).expanded, "false");
  await press(page, "ArrowLeft", "deep");
  await page.keyboard.press("ArrowLeft");
  await rowNamed(page, "level-1").waitFor({ state: "detached" });
  assert.deepEqual(failures, []);
});

test("Enter opens a folder in place and Backspace goes back to it; Ctrl+Enter, Shift+Enter and Delete act on the selected row; F5 scans the root again", async () => {
  const { page } = await browser.open({ bridge: {} });
  await scanVolume(page, "/data");
  await rowNamed(page, "deep").locator(".name-cell").click();
  await page.keyboard.press("Enter");
  await rowNamed(page, "level-1").waitFor();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Backspace");
  assert.equal(await page.locator(".file-row.selected .name-cell").innerText(), "deep");
  await page.keyboard.press("Enter");
  await rowNamed(page, "level-1").waitFor({ state: "detached" });
  assert.deepEqual(await callsOf(page, "open_item"), [], "Enter opens nothing with a program");

  await rowNamed(page, "link").locator(".name-cell").click();
  const linkId = Number(await rowNamed(page, "link").getAttribute("data-node-id"));

  await page.keyboard.press("Enter");
  await page.keyboard.press("Control+Enter");
  await page.locator(".error-banner", { hasText: "no application is registered for this item" }).waitFor();
  await page.keyboard.press("Shift+Enter");
  await page.waitForFunction(() => window.__calls.some((call) => call.command === "reveal_item"));
  assert.deepEqual((await callsOf(page, "open_item")).map((call) => call.args.node_id), [linkId]);
  assert.deepEqual((await callsOf(page, "reveal_item")).map((call) => call.args.node_id), [linkId]);

  const questions = [];
  page.once("dialog", (dialog) => {
    questions.push(dialog.message());
    dialog.accept();
  });
  await page.keyboard.press("Delete");
  // The move is followed by the walk of the folder that held the item, until its tree is shown.
  await page.waitForFunction(() => window.__calls.some((call) => call.command === "release_scan"));
  assert.equal((await callsOf(page, "refresh_folder")).length, 1);
  assert.deepEqual(questions, ["Move /data/link to Trash?"]);
  assert.deepEqual((await callsOf(page, "trash_item")).map((call) => call.args.node_id), [linkId]);

  await page.keyboard.press("F5");
  await page.waitForFunction(() => window.__calls.filter((call) => call.command === "start_scan").length === 2);
  await page.locator(".file-row").first().waitFor();
  assert.equal(await page.locator(".stale-badge").count(), 0);
});

test("Down past a folder's loaded children fetches the next page and goes on into it", async () => {
  const { page } = await browser.open({ bridge: { bulkFolders: 1, bulkChildren: 1010 } });
  await scanVolume(page, "/data");
  await expand(page, "bulk-0");
  // The folder's last loaded child is the row just above the one that offers the rest.
  await scrollTable(page, 995 * ROW_HEIGHT);
  await page.locator(".more-row").waitFor();
  const lastLoaded = await page.locator(".more-row").evaluate((more, height) => {
    const above = `translateY(${Number(more.style.transform.match(/\d+/)[0]) - height}px)`;
    return [...document.querySelectorAll(".file-row")].find((row) => row.style.transform === above).dataset.nodeId;
  }, ROW_HEIGHT);
  await page.locator(`.file-row[data-node-id="${lastLoaded}"] .name-cell`).click();
  await page.keyboard.press("ArrowDown");
  await page.waitForFunction(() => window.__calls.some((call) => call.command === "get_children" && call.args.offset === 1000));
  await page.locator(".more-row").waitFor({ state: "detached" });
  await page.keyboard.press("ArrowDown");
  await page.waitForFunction((id) => document.querySelector('[aria-selected="true"]')?.dataset.nodeId !== id, lastLoaded);
  const now = await selection(page);
  assert.equal(now.level, 2);
  assert.ok(now.inView && now.active);
});

test("the selection stays on its node across a re-sort, its folder opened again", async () => {
  const { page } = await browser.open({ bridge: {} });
  await scanVolume(page, "/data");
  await expand(page, "deep");
  await expand(page, "level-1");
  await rowNamed(page, "level-2").locator(".name-cell").click();
  await page.getByRole("button", { name: "Name", exact: true }).click();
  await page.locator(".file-row .truncate").first().filter({ hasText: "link" }).waitFor();
  await rowNamed(page, "level-2").waitFor();
  const kept = await selection(page);
  assert.equal(kept.name, "level-2");
  assert.ok(kept.inView && kept.active);
});

test("Enter on an insight row shows its item in the table", async () => {
  const { page } = await browser.open({ bridge: {} });
  await scanVolume(page, "/data");
  const folders = page.locator(".insight-panel", { hasText: "Largest Folders" });
  const deepest = folders.locator(".insight-row", { hasText: "level-" }).first();
  const name = (await deepest.locator("span").textContent()).trim();
  await deepest.focus();
  await page.keyboard.press("Enter");
  await page.waitForFunction((wanted) => document.querySelector('[aria-selected="true"] .name-cell .truncate')?.textContent === wanted, name);
  assert.ok((await selection(page)).inView);
});

test("Tab goes through the screen in reading order: sidebar, toolbar, figures, table, map, insights", async () => {
  const { page } = await browser.open({ bridge: {} });
  await scanVolume(page, "/data");
  await page.locator("body").click({ position: { x: 1, y: 1 } });
  const areas = [];
  for (let i = 0; i < 60; i++) {
    await page.keyboard.press("Tab");
    const area = await page.evaluate(() => {
      const element = document.activeElement;
      if (element === document.body) return null;
      const zones = [".sidebar", ".toolbar", ".metrics-band", ".table-region", ".map-region, .map-splitter", ".inspector"];
      const at = zones.findIndex((zone) => element.closest(zone));
      // The grid shows its focus on its selected row, the search field on its frame.
      const drawn = element.matches("[role=treegrid]") ? element.querySelector('[aria-selected="true"]') : (element.closest(".find-field") ?? element);
      return { at, visible: drawn !== null && getComputedStyle(drawn).outlineStyle !== "none" };
    });
    if (area === null) break;
    assert.ok(area.visible, `focus is drawn at step ${i}`);
    if (area.at >= 0 && areas.at(-1) !== area.at) areas.push(area.at);
  }
  assert.deepEqual(areas, [0, 1, 2, 3, 4, 5]);
});
