// The map below the table, against the fake bridge's tree: a click on a tile selects its row
// (opening its folders), a selected row outlines its tile, double-click and Escape move the
// map's root, and the toolbar hides the map.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { saveScreenshot, startBrowser } from "./harness.mjs";
import { callsOf, mapDrawn, rowNamed, scanVolume, scrollTable, tileOf } from "./steps.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

test("a click on a tile selects its row, and a selected row outlines its tile", async () => {
  const { page, failures } = await browser.open({ width: 1280, height: 900, bridge: {} });
  await scanVolume(page, "/data");
  await mapDrawn(page);
  const map = await page.locator(".map-canvas").boundingBox();
  const treemapCalls = await callsOf(page, "get_treemap");
  assert.equal(treemapCalls.length, 1, "one layout for one size");
  assert.equal(treemapCalls[0].args.measure, "logicalBytes");

  // huge.bin is the largest entry: the first tile of the root's row.
  const huge = await tileOf(page, "huge.bin");
  await page.mouse.click(map.x + huge.x + huge.w / 2, map.y + huge.y + huge.h / 2);
  await page.locator(".file-row.selected", { hasText: "huge.bin" }).waitFor();
  await page.locator(".map-tooltip", { hasText: "/data/huge.bin" }).waitFor();

  // The folder's header strip stands for the folder itself.
  const bulk = await tileOf(page, "bulk-0");
  await page.mouse.click(map.x + bulk.x + 3, map.y + bulk.y + 3);
  await page.locator(".file-row.selected", { hasText: "bulk-0" }).waitFor();

  // A file inside a folder, below its strip: its folder opens and its row is selected and in view.
  await page.mouse.click(map.x + bulk.x + 3, map.y + bulk.y + 17);
  // Waits for the new selection: huge.bin's row stays selected until the click is handled.
  const selected = page.locator(".file-row.selected", { hasText: /item-0-/ });
  await selected.waitFor();
  // Drawn one level down: its folder is open.
  assert.equal(await selected.getAttribute("aria-level"), "2");
  const table = await page.locator(".virtual-table").boundingBox();
  const row = await selected.boundingBox();
  assert.ok(row.y >= table.y && row.y + row.height <= table.y + table.height, "the selected row is in view");

  // Selecting a row outlines its tile on the overlay, and only there.
  await page.mouse.move(0, 0);
  await scrollTable(page, 0);
  await rowNamed(page, "bulk-3").locator(".name-cell").click();
  const deep = await tileOf(page, "bulk-3");
  const outline = await page.evaluate((tile) => {
    const canvas = document.querySelector(".map-overlay");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let inside = 0;
    let outside = 0;
    for (let y = 0; y < canvas.height; y++) {
      for (let x = 0; x < canvas.width; x++) {
        if (data[(y * canvas.width + x) * 4 + 3] === 0) continue;
        const within = x >= tile.x && x < tile.x + tile.w && y >= tile.y && y < tile.y + tile.h;
        if (within) inside++;
        else outside++;
      }
    }
    return { inside, outside };
  }, deep.device);
  assert.ok(outline.inside > 0, "the tile is outlined");
  assert.equal(outline.outside, 0, "nothing else is");
  await saveScreenshot(page, "treemap-selected.png");

  // An empty folder lies nowhere on the map: selecting it outlines nothing, not the whole map.
  await scrollTable(page, 0);
  await rowNamed(page, "bulk-0").getByTitle("Collapse").click();
  await rowNamed(page, "empty-dir").locator(".name-cell").click();
  await page.locator(".file-row.selected", { hasText: "empty-dir" }).waitFor();
  await page.waitForFunction(() => {
    const canvas = document.querySelector(".map-overlay");
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    for (let at = 3; at < data.length; at += 4) if (data[at] !== 0) return false;
    return true;
  });
  assert.deepEqual(failures, []);
});

test("double-click opens a folder in the map, the breadcrumb and Escape lead back, the toolbar hides it", async () => {
  const { page, failures } = await browser.open({ width: 1280, height: 900, bridge: {} });
  await scanVolume(page, "/data");
  await mapDrawn(page);
  const map = await page.locator(".map-canvas").boundingBox();
  const bulk = await tileOf(page, "bulk-1");
  await page.mouse.dblclick(map.x + bulk.x + bulk.w / 2, map.y + bulk.y + bulk.h / 2);
  await page.locator(".map-crumb.current", { hasText: "bulk-1" }).waitFor();
  await page.waitForFunction((id) => window.__calls.some((c) => c.command === "get_treemap" && c.args.node_id === id), bulk.id);
  await page.keyboard.press("Escape");
  await page.locator(".map-crumb.current", { hasText: "Whole scan" }).waitFor();

  await page.getByRole("button", { name: "Hide map" }).click();
  assert.equal(await page.locator(".map-region").count(), 0);
  const stored = await page.evaluate(() => JSON.parse(window.__store.get("layout")));
  assert.deepEqual(stored, { mapShown: false, mapShare: 0.4 });
  await page.getByRole("button", { name: "Show map" }).click();
  await page.locator(".map-region").waitFor();
  assert.deepEqual(failures, []);
});
