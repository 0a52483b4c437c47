// The window at each width it allows and at depth: every row's actions inside the visible table,
// the inspector beside the table or, below 1100 px, behind the toolbar's "Show insights"; a row
// fourteen folders deep still shows its name, and the map's breadcrumb its last folders whole; an
// unreadable folder says why.
// Screenshots of each width are saved with the test artifacts.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { accessibilityFaults, saveScreenshot, startBrowser } from "./harness.mjs";
import { expand, mapDrawn, rowNamed, scanVolume } from "./steps.mjs";

const DEPTH = 14;
const WIDTHS = [960, 1024, 1100, 1180, 1280, 1600];

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

// Opens "deep" and each level below it, down to the folder DEPTH levels under the root.
async function openDeepFolders(page) {
  await expand(page, "deep");
  for (let level = 1; level < DEPTH; level++) await expand(page, `level-${level}`);
}

// How each drawn row's parts lie against the visible table: the right edge of its last action,
// its name's box, and the left edge of its Logical cell.
function rowGeometry(page) {
  return page.evaluate(() => {
    const table = document.querySelector(".virtual-table");
    const visibleRight = table.getBoundingClientRect().left + table.clientWidth;
    return {
      visibleRight,
      sideways: table.scrollWidth > table.clientWidth,
      rows: [...document.querySelectorAll(".file-row")].map((row) => {
        const buttons = [...row.querySelectorAll(".row-actions button")];
        const name = row.querySelector(".name-cell .truncate").getBoundingClientRect();
        const logical = row.querySelector(".size-cell").getBoundingClientRect();
        return {
          name: row.querySelector(".name-cell .truncate").textContent,
          title: row.querySelector(".name-cell .truncate").title,
          level: Number(row.getAttribute("aria-level")),
          actionsRight: Math.max(...buttons.map((b) => b.getBoundingClientRect().right)),
          nameLeft: name.left,
          nameWidth: name.width,
          // As wide as the whole name would be.
          nameNatural: row.querySelector(".name-cell .truncate").scrollWidth,
          nameCellRight: row.querySelector(".name-cell").getBoundingClientRect().right,
          logicalLeft: logical.left,
        };
      }),
    };
  });
}

test("at every width the row actions are inside the visible table, with the inspector beside it or on demand", async () => {
  const { page, failures } = await browser.open({ width: 1600, height: 820, bridge: { depth: DEPTH } });
  await scanVolume(page, "/data");
  await openDeepFolders(page);
  for (const width of WIDTHS) {
    await page.setViewportSize({ width, height: 820 });
    const got = await rowGeometry(page);
    assert.equal(got.sideways, false, `${width} px: the table does not scroll sideways`);
    for (const row of got.rows) {
      assert.ok(row.actionsRight <= got.visibleRight + 0.5, `${width} px: ${row.name}'s actions end at ${row.actionsRight}, the table at ${got.visibleRight}`);
      assert.ok(row.nameWidth + 1 >= Math.min(row.nameNatural, 60), `${width} px: ${row.name} at level ${row.level} shows ${row.nameWidth} px of its name`);
      assert.ok(row.nameCellRight <= row.logicalLeft + 0.5, `${width} px: ${row.name}'s name cell stays left of its Logical cell`);
    }
    const deepest = got.rows.find((row) => row.level === DEPTH + 1);
    assert.ok(deepest, `${width} px: a row ${DEPTH} folders deep is drawn`);
    assert.match(deepest.title, new RegExp(`^/data/deep/level-1/.*/level-${DEPTH - 1}/`), "its tooltip is its whole path");

    const toggle = page.getByRole("button", { name: /insights/ });
    const inspector = page.locator(".inspector");
    if (width < 1100) {
      assert.equal(await inspector.isVisible(), false, `${width} px: the inspector gives way to the table`);
      assert.equal(await toggle.innerText(), "Show insights");
      await toggle.click();
      await inspector.waitFor();
      assert.equal(await toggle.innerText(), "Hide insights");
      const shown = await inspector.boundingBox();
      assert.ok(shown.x + shown.width <= width + 0.5, "the shown inspector lies inside the window");
      await saveScreenshot(page, `widths-${width}-insights.png`);
      assert.deepEqual(await accessibilityFaults(page), []);
      if (width === 960) {
        // Escape closes it too, and leaves the map where it was.
        await page.keyboard.press("Escape");
      } else if (width === 1024) {
        // Choosing one of its items shows it in the table and closes the panel.
        await inspector.locator("button.insight-row").first().click();
      } else {
        await toggle.click();
      }
      await inspector.waitFor({ state: "hidden" });
    } else {
      assert.equal(await toggle.isVisible(), false, `${width} px: no toggle while the inspector shows`);
      assert.ok(await inspector.isVisible(), `${width} px: the inspector shows`);
    }
    await saveScreenshot(page, `widths-${width}.png`);
  }
  assert.deepEqual(failures, []);
});

test("the map's breadcrumb keeps its last folders whole, fourteen folders down; an unreadable folder is marked", async () => {
  // A tree of the deep folders alone: every double-click on the map goes further down.
  const { page, failures } = await browser.open({ width: 1280, height: 820, bridge: { depth: DEPTH, bulkFolders: 0, hugeBytes: 1, unreadable: true } });
  await scanVolume(page, "/data");
  await mapDrawn(page);
  // The unreadable folder says why beside its name, without the system's error code.
  assert.equal(await rowNamed(page, "locked").locator(".row-marker").getAttribute("title"), "Could not be read: Permission denied");
  assert.deepEqual(await accessibilityFaults(page), []);
  const steps = () => page.locator(".map-breadcrumb .map-step").count();
  for (let tries = 0; tries < 2 * DEPTH && (await steps()) < DEPTH - 1; tries++) {
    const before = await steps();
    const map = await page.locator(".map-canvas").boundingBox();
    await page.mouse.dblclick(map.x + map.width / 2, map.y + map.height - 6);
    await page.waitForFunction((count) => document.querySelectorAll(".map-breadcrumb .map-step").length !== count, before, { timeout: 2000 }).catch(() => {});
    await mapDrawn(page);
  }
  assert.ok((await steps()) >= DEPTH - 1, `the map went ${await steps()} folders down`);
  const crumbs = await page.evaluate(() =>
    [...document.querySelectorAll(".map-breadcrumb .map-step")].map((step) => {
      const crumb = step.querySelector(".map-crumb");
      return { name: crumb.textContent, kept: step.classList.contains("kept"), cut: crumb.scrollWidth > crumb.clientWidth + 1 };
    }),
  );
  const kept = crumbs.filter((crumb) => crumb.kept);
  assert.equal(kept.length, 2);
  assert.deepEqual(kept.map((crumb) => crumb.cut), [false, false], `the last folders read whole: ${JSON.stringify(kept)}`);
  await saveScreenshot(page, "widths-map-depth.png");
  assert.deepEqual(failures, []);
});
