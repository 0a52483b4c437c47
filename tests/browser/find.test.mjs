// Find by name against the fake bridge's tree (and the sample data outside the application):
// Ctrl+F, one search once typing rests, results in the table's place, Enter or a click revealing
// an item in the table, Escape back to the table.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startBrowser } from "./harness.mjs";
import { callsOf, scanVolume } from "./steps.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

const field = (page) => page.getByRole("combobox", { name: "Find by name" });
const summary = (page) => page.locator(".find-summary");

async function results(page) {
  return page.locator(".found-row").evaluateAll((rows) =>
    rows.map((row) => ({
      name: row.querySelector(".found-title").textContent,
      folder: row.querySelector(".found-folder").textContent,
      selected: row.getAttribute("aria-selected") === "true",
    })),
  );
}

// The selected row of the table, once it is there, and whether it is in view and focused.
async function revealed(page, name) {
  await page.waitForFunction((wanted) => document.querySelector('[role=treegrid] [aria-selected="true"] .name-cell .truncate')?.textContent === wanted, name);
  await page.waitForFunction(() => document.activeElement?.getAttribute("role") === "treegrid");
  return page.evaluate(() => {
    const row = document.querySelector('[role=treegrid] [aria-selected="true"]');
    const table = document.querySelector(".virtual-table").getBoundingClientRect();
    const box = row.getBoundingClientRect();
    return { inView: box.top >= table.top - 0.5 && box.bottom <= table.bottom + 0.5, level: Number(row.getAttribute("aria-level")) };
  });
}

test("Ctrl+F, a pattern typed, the largest matches in the table's place, Enter reveals one", async () => {
  const { page, failures } = await browser.open({ bridge: {} });
  await scanVolume(page, "/data");
  await page.keyboard.press("Control+f");
  assert.equal(await page.evaluate(() => document.activeElement?.id), "find-field");
  await page.keyboard.type("*.LOG", { delay: 40 });
  await summary(page).filter({ hasText: "2,000 matches, the largest 1,000 shown" }).waitFor();
  // The field waits for a pause in typing; a machine too busy to keep up with the keys may ask
  // for what was typed so far, but the last question is the whole text.
  const asked = (await callsOf(page, "find_nodes")).map((call) => call.args);
  assert.deepEqual(asked.at(-1), { scan_id: "scan-1", query: "*.LOG", limit: 1000 });
  assert.ok(asked.every((args) => "*.LOG".startsWith(args.query)), JSON.stringify(asked));
  assert.equal(await page.locator(".virtual-table").count(), 0, "the results replace the table");

  const found = await results(page);
  assert.equal(found.length, 1000);
  assert.ok(found.every((row) => row.name.endsWith(".log") && /^\/data\/bulk-\d$/.test(row.folder)));
  const sizes = await page.evaluate(async () => {
    const answer = await window.__CORVANE__.invoke("find_nodes", { scan_id: "scan-1", query: "*.log", limit: 1000 });
    return answer.items.map((item) => item.logicalBytes);
  });
  assert.deepEqual(sizes, [...sizes].sort((a, b) => b - a), "largest first");

  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  const third = (await results(page))[2];
  assert.ok(third.selected);
  assert.equal(await field(page).getAttribute("aria-activedescendant"), "find-option-2");
  await page.keyboard.press("Enter");
  const shown = await revealed(page, third.name);
  assert.deepEqual(shown, { inView: true, level: 2 });
  assert.equal(await page.locator(".file-row", { hasText: third.folder.slice(6) }).getAttribute("aria-expanded"), "true");
  assert.equal(await field(page).inputValue(), "*.LOG", "the text stays for the next look");
  assert.deepEqual(failures, []);
});

test("a click on a result reveals it; Escape clears the search and gives the table the focus", async () => {
  const { page } = await browser.open({ bridge: {} });
  await scanVolume(page, "/data");
  await field(page).fill("bottom");
  await summary(page).filter({ hasText: /^1 match$/ }).waitFor();
  await page.locator(".found-row", { hasText: "bottom.txt" }).click();
  assert.equal((await revealed(page, "bottom.txt")).level, 9);

  // Back in the field the results come back; Escape ends the search.
  await page.keyboard.press("Control+f");
  await page.locator(".found-row").first().waitFor();
  await page.keyboard.press("Escape");
  await page.locator(".virtual-table").waitFor();
  assert.equal(await field(page).inputValue(), "");
  await page.waitForFunction(() => document.activeElement?.getAttribute("role") === "treegrid");
  assert.equal((await callsOf(page, "find_nodes")).length, 1);

  await field(page).fill("no-such-name");
  await summary(page).filter({ hasText: "No names match “no-such-name”" }).waitFor();
  assert.equal(await page.locator(".found-row").count(), 0);
});

test("while a new text is searched the earlier results stay in view, dimmed, and nothing acts on them", async () => {
  const { page, failures } = await browser.open({ bridge: {} });
  const dialogs = [];
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  await scanVolume(page, "/data");
  await field(page).fill("bottom");
  await summary(page).filter({ hasText: /^1 match$/ }).waitFor();
  await page.evaluate(() => window.__holdFind());
  await field(page).fill("huge");
  await summary(page).filter({ hasText: "Searching for “huge”… Until then the results below are for “bottom”." }).waitFor();
  assert.deepEqual(await results(page), [{ name: "bottom.txt", folder: "/data/deep/level-1/level-2/level-3/level-4/level-5/level-6/level-7", selected: false }]);
  assert.equal(await field(page).getAttribute("aria-activedescendant"), null);
  // Enter then Delete, and a click on the earlier result: no reveal, no question, no trash.
  await page.keyboard.press("Enter");
  await page.keyboard.press("Delete");
  // Said disabled to assistive technology, the row is clicked past that.
  await page.locator(".found-row").first().click({ force: true });
  await page.keyboard.press("Enter");
  await page.keyboard.press("Delete");
  assert.equal(await page.locator(".virtual-table").count(), 0, "the results stay in the table's place");
  assert.deepEqual(dialogs, []);
  assert.deepEqual(await callsOf(page, "trash_item"), []);

  await page.evaluate(() => window.__letFindThrough());
  await summary(page).filter({ hasText: /^1 match$/ }).waitFor();
  assert.deepEqual(await results(page), [{ name: "huge.bin", folder: "/data", selected: true }]);
  // The keys are where they were: Enter now reveals the new text's result.
  await page.keyboard.press("Enter");
  await revealed(page, "huge.bin");
  assert.deepEqual(failures, []);
});

test("an extension's line in the insights finds its files", async () => {
  const { page } = await browser.open({ bridge: {} });
  await scanVolume(page, "/data");
  await page.locator(".insight-panel", { hasText: "Extensions" }).locator(".insight-row", { hasText: ".txt" }).click();
  await summary(page).filter({ hasText: /^8 matches$/ }).waitFor();
  assert.equal(await field(page).inputValue(), "*.txt");
});

test("outside the application the sample data is searched the same way", async () => {
  const { page, failures } = await browser.open();
  await page.locator(".root-row", { hasText: "Macintosh HD" }).click();
  await page.locator(".file-row").first().waitFor();
  await field(page).fill("*.MOV");
  await summary(page).filter({ hasText: /^1 match$/ }).waitFor();
  assert.deepEqual(await results(page), [{ name: "large-video.mov", folder: "/", selected: true }]);
  await page.keyboard.press("Enter");
  await revealed(page, "large-video.mov");
  assert.deepEqual(failures, []);
});
