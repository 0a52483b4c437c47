// The layout at the widths where it changes: boxes, ellipses and the table's own scroll bar.
// Screenshots of each width are saved with the test artifacts.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { saveScreenshot, startBrowser } from "./harness.mjs";
import { expand, rowNamed } from "./steps.mjs";

const LONG_ROOT = "/data/projects/" + "a-folder-with-a-long-name/".repeat(8) + "end";

let browser;
let page;
before(async () => {
  browser = await startBrowser();
  ({ page } = await browser.open({ width: 1280, height: 800, bridge: { longName: true, pick: LONG_ROOT } }));
  await page.getByRole("button", { name: "Choose Folder" }).click();
  await page.locator(".file-row").first().waitFor();
  await expand(page, "bulk-0");
});
after(async () => {
  await browser?.close();
});

function boxes() {
  return page.evaluate(() => {
    const box = (selector) => {
      const element = document.querySelector(selector);
      if (!element) return null;
      const rect = element.getBoundingClientRect();
      return { width: rect.width, height: rect.height, top: rect.top, bottom: rect.bottom, shown: getComputedStyle(element).display !== "none" };
    };
    const table = document.querySelector(".virtual-table");
    return {
      viewport: { width: innerWidth, height: innerHeight },
      page: { width: document.scrollingElement.scrollWidth, height: document.scrollingElement.scrollHeight },
      sidebar: box(".sidebar"),
      workspace: box(".workspace"),
      contentGrid: box(".content-grid"),
      tableRegion: box(".table-region"),
      inspector: box(".inspector"),
      table: box(".virtual-table"),
      tableScrolls: table.scrollHeight > table.clientHeight,
      tableScrollsSideways: table.scrollWidth > table.clientWidth,
      spacerMinWidth: getComputedStyle(document.querySelector(".virtual-spacer")).minWidth,
      nameColumn: document.querySelector(".file-row .name-cell").getBoundingClientRect().width,
    };
  });
}

const expected = [
  // Up to 1180 px, with the inspector beside it, the table drops its Kind column; below 1100 px
  // the inspector gives way and the table has every column. The rows never scroll sideways.
  { width: 1101, sidebar: 280, inspector: [280, 280], spacer: "478px", sideways: false },
  { width: 1100, sidebar: 250, inspector: [260, 260], spacer: "478px", sideways: false },
  { width: 960, sidebar: 240, inspector: null, spacer: "626px", sideways: false },
];

for (const want of expected) {
  test(`layout at ${want.width} px`, async () => {
    await page.setViewportSize({ width: want.width, height: 800 });
    const got = await boxes();
    assert.equal(got.sidebar.width, want.sidebar);
    if (want.inspector) {
      assert.ok(got.inspector.shown);
      assert.ok(got.inspector.width >= want.inspector[0] && got.inspector.width <= want.inspector[1], `inspector ${got.inspector.width}`);
      assert.equal(got.tableRegion.width + got.inspector.width, got.contentGrid.width);
    } else {
      assert.equal(got.inspector?.shown ?? false, false);
      assert.equal(got.tableRegion.width, got.contentGrid.width);
    }
    assert.equal(got.spacerMinWidth, want.spacer);
    assert.equal(got.tableScrollsSideways, want.sideways);
    assert.ok(got.page.width <= want.width, "nothing widens the page");
    assert.ok(got.page.height <= 800, "the page itself does not scroll");
    assert.ok(got.tableScrolls, "the table body scrolls on its own");
    assert.ok(Math.abs(got.contentGrid.bottom - 800) < 1, "the content grid fills the height");
    await saveScreenshot(page, `layout-${want.width}.png`);
  });
}

test("long texts are cut with an ellipsis on one line", async () => {
  await page.setViewportSize({ width: 1100, height: 800 });
  const cut = (locator) =>
    locator.evaluate((element) => {
      const style = getComputedStyle(element);
      return {
        ellipsis: style.textOverflow === "ellipsis" && style.whiteSpace === "nowrap",
        overflows: element.scrollWidth > element.clientWidth,
        oneLine: element.getBoundingClientRect().height < 2 * parseFloat(style.fontSize),
      };
    });
  const targets = {
    "toolbar root": page.locator(".scan-title strong"),
    "volume name": page.locator(".root-row strong").nth(1),
    "recent path": page.locator(".sidebar-section", { hasText: "Recent" }).locator(".shortcut-scan .truncate").first(),
    "file name": page.locator(".file-row .name-cell .truncate").first(),
  };
  for (const [label, locator] of Object.entries(targets)) {
    assert.deepEqual(await cut(locator), { ellipsis: true, overflows: true, oneLine: true }, label);
  }
  const got = await boxes();
  assert.equal(got.sidebar.width, 250);
  assert.ok(got.workspace.width <= 1100 - 250);
});

test("the table body keeps its own scroll bar when the banner shows", async () => {
  await page.setViewportSize({ width: 1280, height: 800 });
  const before = await boxes();
  await rowNamed(page, "bulk-0").getByTitle("Collapse").click();
  await rowNamed(page, "link").getByTitle("Open").click();
  await page.locator(".error-banner").waitFor();
  await expand(page, "bulk-0");
  const withBanner = await boxes();
  assert.ok(withBanner.tableScrolls);
  assert.ok(withBanner.page.height <= 800);
  assert.ok(Math.abs(withBanner.contentGrid.bottom - 800) < 1);
  assert.ok(withBanner.table.height < before.table.height, "the banner takes its height from the table body");
  await saveScreenshot(page, "layout-1280-banner.png");
});

test("a long path in the progress view is cut and widens nothing", async () => {
  const { page: scanning } = await browser.open({ width: 1280, height: 800, bridge: { longName: true, batches: 40, batchDelay: 300 } });
  await scanning.locator(".root-row", { hasText: "/data" }).click();
  await scanning.locator(".progress-path", { hasText: "a-very-long" }).waitFor();
  const got = await scanning.evaluate(() => {
    const width = (selector) => document.querySelector(selector).getBoundingClientRect().width;
    const path = document.querySelector(".progress-path");
    return {
      region: document.querySelector(".table-region").clientWidth,
      header: width(".table-header"),
      progress: width(".scan-progress"),
      path: path.getBoundingClientRect().width,
      cut: path.scrollWidth > path.clientWidth && getComputedStyle(path).textOverflow === "ellipsis",
    };
  });
  assert.equal(got.header, got.region);
  assert.equal(got.progress, got.region);
  assert.ok(got.path <= Math.min(620, got.region * 0.8) + 0.5, `path line ${got.path}`);
  assert.ok(got.cut);
  await scanning.getByTitle("Cancel scan").click();
});

test("the header lines its Name label up with the names and marks the sorted column", async () => {
  await page.setViewportSize({ width: 1280, height: 800 });
  const header = () =>
    page.evaluate(() => {
      const cells = [...document.querySelectorAll(".table-header [role=columnheader][aria-sort]")];
      const nameLabel = document.querySelector(".table-header button").getBoundingClientRect().left;
      const cell = document.querySelector('.file-row[aria-level="1"] .name-cell');
      const depthZero = cell.getBoundingClientRect().left + parseFloat(getComputedStyle(cell).paddingLeft);
      const button = getComputedStyle(document.querySelector(".table-header button"));
      const html = getComputedStyle(document.documentElement);
      return {
        offset: nameLabel - depthZero,
        sorts: cells.map((cell) => [cell.textContent, cell.getAttribute("aria-sort"), cell.querySelectorAll("svg").length]),
        inheritsType: button.textRendering === html.textRendering && button.fontFamily === html.fontFamily,
      };
    });
  const initial = await header();
  assert.equal(initial.offset, 0);
  assert.ok(initial.inheritsType, "buttons use the page's font settings");
  assert.deepEqual(initial.sorts, [
    ["Name", "none", 0],
    ["Logical", "descending", 1],
    ["Allocated", "none", 0],
    ["Kind", "none", 0],
  ]);
  await page.locator(".table-header button", { hasText: "Logical" }).click();
  await page.locator('.table-header [aria-sort="ascending"]').waitFor();
  assert.deepEqual((await header()).sorts[1], ["Logical", "ascending", 1]);
  await page.locator(".table-header button", { hasText: "Name" }).click();
  await page.locator('.table-header [aria-sort="descending"]', { hasText: "Name" }).waitFor();
  assert.deepEqual((await header()).sorts.map(([, sort]) => sort), ["descending", "none", "none", "none"]);
});
