// Both themes on every screen (idle, running, results, search): no serious or critical accessibility finding (text contrast
// included), the theme control and its stored choice, and screenshots of each theme at the widths
// where the layout changes.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { accessibilityFaults, saveScreenshot, startBrowser } from "./harness.mjs";
import { expand, rowNamed, scanVolume } from "./steps.mjs";

const WIDTHS = [1101, 1100, 960];

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

// A page under a system colour scheme, with the theme chosen in the page's control (or left to
// follow the system).
async function openThemed({ system, choice = null, bridge = {} }) {
  const context = await browser.browser.newContext({ viewport: { width: 1280, height: 800 }, locale: "en-US", colorScheme: system });
  const opened = await browser.open({ context, bridge });
  await opened.page.locator(".root-row").first().waitFor();
  if (choice !== null) await opened.page.getByRole("radio", { name: choice }).check();
  return opened;
}

const ground = (page) => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--ground").trim());

async function assertAccessible(page, screen) {
  assert.deepEqual(await accessibilityFaults(page), [], `${screen}: accessibility findings`);
}

for (const theme of [
  { name: "light", system: "light", choice: null },
  { name: "dark", system: "light", choice: "Dark" },
]) {
  test(`the ${theme.name} theme on the idle, running, results and search screens`, async () => {
    const { page, context, failures } = await openThemed({ system: theme.system, choice: theme.choice, bridge: { batches: 30, batchDelay: 150 } });
    assert.equal(await ground(page), theme.name === "dark" ? "#16191d" : "#f3f5f7");
    await assertAccessible(page, "idle");
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 800 });
      await saveScreenshot(page, `theme-${theme.name}-idle-${width}.png`);
    }

    await page.setViewportSize({ width: 1280, height: 800 });
    await page.locator(".root-row", { hasText: "/data" }).click();
    await page.locator(".scan-progress", { hasText: "entries" }).waitFor();
    await assertAccessible(page, "running");
    await saveScreenshot(page, `theme-${theme.name}-running-1280.png`);

    await page.locator(".file-row").first().waitFor({ timeout: 15000 });
    await expand(page, "deep");
    await rowNamed(page, "level-1").locator(".name-cell").click();
    await assertAccessible(page, "results");
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 800 });
      await saveScreenshot(page, `theme-${theme.name}-results-${width}.png`);
    }

    await page.setViewportSize({ width: 1280, height: 800 });
    await page.keyboard.press("Control+f");
    await page.keyboard.type("item-1-00*");
    await page.locator(".find-summary", { hasText: "1,000 matches" }).waitFor();
    await page.keyboard.press("ArrowDown");
    await assertAccessible(page, "search");
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 800 });
      await saveScreenshot(page, `theme-${theme.name}-search-${width}.png`);
    }
    assert.deepEqual(failures, []);
    await context.close();
  });
}

test("the theme follows the system until one is chosen, and the choice is stored under its own key", async () => {
  const stored = { recentRoots: ["/data"], favoriteRoots: ["/data"] };
  const { page, context } = await openThemed({ system: "dark", bridge: { stored } });
  assert.equal(await ground(page), "#16191d");
  assert.equal(await page.getByRole("radio", { name: "System" }).isChecked(), true);
  assert.equal(await page.evaluate(() => document.documentElement.hasAttribute("data-theme")), false);

  await page.getByRole("radio", { name: "Light" }).check();
  assert.equal(await ground(page), "#f3f5f7", "Light under a dark system");
  const store = await page.evaluate(() => Object.fromEntries(window.__store));
  assert.deepEqual(Object.keys(store), ["theme"], "only the theme key is written");
  assert.equal(JSON.parse(store.theme), "light");

  // The next start reads the choice back; the roots stay as they were stored.
  await page.reload();
  await page.locator(".root-row").first().waitFor();
  await page.getByRole("radio", { name: "Light", checked: true }).waitFor();
  assert.equal(await ground(page), "#f3f5f7");
  await scanVolume(page, "/data");
  const roots = await page.evaluate(() => JSON.parse(window.__store.get("roots")));
  assert.deepEqual(roots.favoriteRoots, ["/data"]);
  await context.close();
});
