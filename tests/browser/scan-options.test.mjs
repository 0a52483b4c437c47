// The walk's options beside Choose Folder (the choices, the exclusions checked by the backend,
// both kept in the settings file) and the rows a walk kept without entering or counting them:
// their marks, their actions, the keyboard across them, and both themes without accessibility
// findings.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { accessibilityFaults, saveScreenshot, startBrowser } from "./harness.mjs";
import { callsOf, rowNamed, scanVolume } from "./steps.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

const stored = (page) => page.evaluate(() => Object.fromEntries([...window.__store].map(([key, value]) => [key, JSON.parse(value)])));
const dialog = (page) => page.getByRole("dialog", { name: "Scan options" });

async function openOptions(page) {
  await page.getByRole("button", { name: "Scan Options…" }).click();
  await dialog(page).waitFor();
}

async function addExclusion(page, pattern) {
  await dialog(page).getByRole("textbox", { name: "Pattern or path to exclude" }).fill(pattern);
  await dialog(page).getByRole("button", { name: "Add" }).click();
}

test("the dialog keeps its size and place from a press to its release, so the first click on a choice changes it", async () => {
  const { page, failures } = await browser.open({ bridge: {} });
  await page.locator(".root-row").first().waitFor();
  await openOptions(page);
  const box = dialog(page).getByRole("checkbox", { name: "Include hidden files" });
  const checked = await box.isChecked();
  const opened = await dialog(page).boundingBox();
  const at = await box.boundingBox();
  await page.mouse.move(at.x + at.width / 2, at.y + at.height / 2);
  await page.mouse.down();
  assert.deepEqual(await dialog(page).boundingBox(), opened, "pressed");
  await page.mouse.up();
  assert.deepEqual(await dialog(page).boundingBox(), opened, "released");
  assert.equal(await box.isChecked(), !checked);
  assert.deepEqual(failures, []);
});

test("the options are saved under their own keys, a refused pattern saves nothing, and the next start and scan use them", async () => {
  const roots = { recentRoots: ["/data"], favoriteRoots: [] };
  const { page, context, failures } = await browser.open({ bridge: { stored: roots } });
  await page.locator(".root-row").first().waitFor();
  await openOptions(page);
  assert.deepEqual(await accessibilityFaults(page), [], "the options dialog");
  const box = (name) => dialog(page).getByRole("checkbox", { name });
  assert.equal(await box("Stay on one file system").isChecked(), true);
  assert.equal(await box("Count hard links once").isChecked(), true);
  assert.equal(await box("Enter network file systems").isChecked(), false);

  await box("Include hidden files").uncheck();
  await box("Enter network file systems").check();
  await addExclusion(page, "[abc");
  const refusal = dialog(page).getByRole("alert");
  assert.equal(await refusal.textContent(), 'exclusion [abc: "[" is not closed by "]"');
  assert.equal(await dialog(page).getByRole("textbox").inputValue(), "[abc", "the refused pattern stays to be corrected");
  assert.equal((await stored(page)).exclusions, undefined, "a refused pattern saves nothing");

  await addExclusion(page, "node_modules");
  await dialog(page).getByRole("listitem").filter({ hasText: "node_modules" }).waitFor();
  assert.equal(await refusal.count(), 0);
  await addExclusion(page, "*.iso");
  await addExclusion(page, "/data/cache");
  await dialog(page).getByRole("button", { name: "Remove *.iso" }).click();
  await page.waitForFunction(() => JSON.parse(window.__store.get("exclusions") ?? "[]").length === 2);
  await saveScreenshot(page, "scan-options-dialog.png");

  const file = await stored(page);
  assert.deepEqual(file.scanOptions, { stayOnFilesystem: true, countLinksOnce: true, includeHidden: false, followSymlinks: false, enterNetworkFilesystems: true });
  assert.deepEqual(file.exclusions, ["node_modules", "/data/cache"]);
  assert.equal(file.roots, undefined, "the roots are not written by the options");
  const checked = await callsOf(page, "check_exclusions");
  assert.deepEqual(checked.at(-1).args, { patterns: ["node_modules", "*.iso", "/data/cache"] }, "the whole list is checked with the new pattern");

  // Escape closes the dialog; the next start reads the options back and the scan sends them.
  await page.keyboard.press("Escape");
  await dialog(page).waitFor({ state: "detached" });
  await page.reload();
  await page.locator(".shortcut-row").first().waitFor();
  await page.locator(".shortcut-scan", { hasText: "/data" }).click();
  await page.locator(".file-row").first().waitFor();
  const [start] = await callsOf(page, "start_scan");
  assert.deepEqual(start.args.options, {
    includeHidden: false,
    stayOnFilesystem: true,
    followSymlinks: false,
    computeAllocated: true,
    countLinksOnce: true,
    enterNetworkFilesystems: true,
    exclusions: ["node_modules", "/data/cache"],
  });
  await openOptions(page);
  assert.equal(await box("Include hidden files").isChecked(), false);
  assert.deepEqual(await dialog(page).getByRole("listitem").allTextContents(), ["node_modules", "/data/cache"]);
  assert.deepEqual(failures, []);
  await context.close();
});

// The row's name and the mark under it, its size cells and its action titles.
function rowFacts(page, name) {
  return rowNamed(page, name).evaluate((row) => ({
    mark: row.querySelector(".row-mark")?.textContent ?? null,
    tooltip: row.querySelector(".row-mark")?.title ?? null,
    sizes: [...row.querySelectorAll(".size-cell")].map((cell) => cell.textContent),
    openable: !row.querySelector(".disclosure").disabled,
    bar: row.querySelector(".row-bar").style.width,
    actions: [...row.querySelectorAll(".row-actions button")].map((button) => `${button.title}${button.disabled ? " (off)" : ""}`),
  }));
}

for (const theme of ["Light", "Dark"]) {
  test(`marked rows in the ${theme.toLowerCase()} theme: what each is, what it offers, and what the totals left out`, async () => {
    const { page, context, failures } = await browser.open({ bridge: { marks: true } });
    await page.getByRole("radio", { name: theme }).check();
    await scanVolume(page, "/data");
    await page.locator(".table-header button", { hasText: "Name" }).click();
    await rowNamed(page, "bottom-copy.txt").waitFor();

    assert.equal(await page.locator(".metrics-band .left-out").textContent(), "3 other file systems and 1 excluded item not counted · 1 hard link counted once");
    const trash = "Move to Trash (Delete)";
    const open = "Open with its program (Ctrl+Enter)";
    const reveal = "Reveal in the file manager (Shift+Enter)";
    const mountTrash = "A folder where a file system is mounted cannot be moved to the trash (off)";
    const cases = [
      ["scratch", "Other file system · tmpfs", ["—", "—"], [open, reveal, "Scan this file system", mountTrash]],
      ["proc", "Kernel file system · proc", ["—", "—"], [open, reveal, mountTrash]],
      ["share", "Network file system · nfs4", ["—", "—"], [open, reveal, "Scan this file system", mountTrash]],
      ["node_modules", "Excluded", ["—", "—"], [open, reveal, trash]],
      ["empty-dir", null, ["0 B", "0 B"], [open, reveal, "Refresh", "Exclude from scans", trash]],
    ];
    for (const [name, mark, sizes, actions] of cases) {
      const facts = await rowFacts(page, name);
      assert.deepEqual([facts.mark, facts.sizes, facts.openable, facts.actions], [mark, sizes, false, actions], name);
    }
    // The second name of a file shows its size, takes no share, and names where it is counted.
    const link = await rowFacts(page, "bottom-copy.txt");
    assert.equal(link.mark, "Hard link");
    assert.equal(link.bar, "0%");
    assert.deepEqual(link.sizes, ["12 KB", "16 KB"]);
    await page.waitForFunction(() => [...document.querySelectorAll(".row-mark.link")].some((mark) => mark.title.includes("/data/deep/")));
    assert.match((await rowFacts(page, "bottom-copy.txt")).tooltip, /^Another name of a file counted at \/data\/deep\/(level-\d+\/)*bottom\.txt: its size is shown but adds nothing to this folder\.$/);

    // The arrow keys walk across the marked rows like any other; Right on one opens nothing.
    await rowNamed(page, "proc").locator(".name-cell").click();
    await page.getByRole("treegrid").focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => document.querySelector('[role=treegrid] [aria-selected="true"] .name-cell .truncate')?.textContent === "node_modules");
    assert.equal(await page.locator('[role=row][aria-expanded="true"]').count(), 0);
    // Delete on a mount point moves nothing: the reason shows instead of the question.
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    await page.waitForFunction(() => document.querySelector('[role=treegrid] [aria-selected="true"] .name-cell .truncate')?.textContent === "scratch");
    await page.keyboard.press("Delete");
    await page.locator(".error-banner", { hasText: "A folder where a file system is mounted cannot be moved to the trash" }).waitFor();
    assert.deepEqual(await callsOf(page, "trash_item"), []);

    assert.deepEqual(await accessibilityFaults(page), [], "results with marked rows");
    await saveScreenshot(page, `scan-options-marks-${theme.toLowerCase()}.png`);

    // A folder joins the exclusions by its path; the notice offers the scan that leaves it out.
    await rowNamed(page, "empty-dir").locator('.row-actions button[title="Exclude from scans"]').click();
    await page.getByRole("status").filter({ hasText: "/data/empty-dir is excluded from now on" }).waitFor();
    assert.deepEqual((await stored(page)).exclusions, ["/data/empty-dir"]);
    assert.deepEqual(await accessibilityFaults(page), [], "the exclusion notice");
    await page.getByRole("button", { name: "Rescan now" }).click();
    await page.getByRole("status").filter({ hasText: "is excluded from now on" }).waitFor({ state: "detached" });
    assert.deepEqual((await callsOf(page, "start_scan")).at(-1).args.options.exclusions, ["/data/empty-dir"]);

    // The options dialog in this theme, with the folder just excluded listed.
    await openOptions(page);
    await dialog(page).getByRole("listitem").filter({ hasText: "/data/empty-dir" }).waitFor();
    assert.deepEqual(await accessibilityFaults(page), [], "the options dialog");
    await saveScreenshot(page, `scan-options-dialog-${theme.toLowerCase()}.png`);
    await page.keyboard.press("Escape");
    await dialog(page).waitFor({ state: "detached" });

    // Scan this file system: a new scan rooted at the mount.
    await rowNamed(page, "scratch").waitFor();
    await rowNamed(page, "scratch").locator('.row-actions button[title="Scan this file system"]').click();
    await page.waitForFunction(() => window.__calls.filter((c) => c.command === "start_scan").at(-1)?.args.root === "/data/scratch");
    assert.deepEqual(failures, []);
    await context.close();
  });
}
