// The page inside a stand-in for the application: a fake bridge answers from a generated tree of
// five folders with 1200 files each, a folder chain eight levels deep, and a few odd entries.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { saveScreenshot, startBrowser } from "./harness.mjs";
import { callsOf, drawnRows, expand, mapDrawn, metricValues, ROW_HEIGHT, rowNamed, scanVolume, scrollTable, tileOf } from "./steps.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

test("the table draws only the rows in view plus twelve on either side", async () => {
  const { page, failures } = await browser.open({ bridge: {} });
  await scanVolume(page, "/data");
  assert.deepEqual(await metricValues(page), ["195 GB", "195 GB", "6,009", "15", "3"]);
  const extensions = await page.locator(".insight-panel", { hasText: "Extensions" }).locator(".insight-row span").allTextContents();
  assert.deepEqual([...extensions].sort(), [".bin", ".log", ".txt", "no extension"]);
  const topCalls = await callsOf(page, "get_top_items");
  assert.deepEqual(topCalls.map((c) => `${c.args.kind} ${c.args.limit}`), ["files 20", "directories 20"]);
  for (const panel of ["Largest Files", "Largest Folders"]) {
    assert.equal(await page.locator(".insight-panel", { hasText: panel }).locator(".insight-row").count(), 8, panel);
  }
  // From the bottom up, so that every folder still to open stays in view.
  const folders = (await page.locator(".file-row .truncate").allTextContents()).filter((name) => name.startsWith("bulk-")).reverse();
  await expand(page, folders[0]);
  await scrollTable(page, 500 * ROW_HEIGHT);
  const fewer = await drawnRows(page);
  // 9 rows of the root, the folder's first 1,000 children and the row that offers the rest.
  assert.equal(fewer.total, 1010);
  assert.equal(fewer.drawn, fewer.visible + 24);
  await scrollTable(page, 0);
  for (const name of folders.slice(1)) await expand(page, name);
  const folderCalls = (await callsOf(page, "get_children")).filter((call) => call.args.node_id !== null);
  assert.equal(folderCalls.length, 5);
  assert.ok(folderCalls.every((call) => call.args.limit === 1000 && call.args.offset === 0));

  const top = await drawnRows(page);
  assert.equal(top.total, 5014);
  assert.equal(top.drawn, top.visible + 12);
  for (const at of [0.5, 0.25]) {
    await scrollTable(page, Math.round(top.total * ROW_HEIGHT * at));
    const middle = await drawnRows(page);
    assert.equal(middle.drawn, middle.visible + 24, `rows drawn at ${at}: ${JSON.stringify(middle)}`);
  }
  await scrollTable(page, top.total * ROW_HEIGHT);
  const bottom = await drawnRows(page);
  assert.equal(bottom.drawn, bottom.visible + 12);

  // Rows sit at index × 38 px and keep their element while the view moves by one row.
  await scrollTable(page, 1000 * ROW_HEIGHT);
  const kept = await page.evaluate(async (height) => {
    const table = document.querySelector(".virtual-table");
    const row = [...document.querySelectorAll(".file-row")].find((element) => element.getBoundingClientRect().top >= table.getBoundingClientRect().top + height * 3);
    row.dataset.marked = "yes";
    const id = row.dataset.nodeId;
    const transform = row.style.transform;
    table.scrollTop += height;
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    return { transform, same: document.querySelector(`.file-row[data-node-id="${id}"]`)?.dataset.marked === "yes" };
  }, ROW_HEIGHT);
  assert.match(kept.transform, /^translateY\(\d+px\)$/);
  assert.equal(Number(kept.transform.match(/\d+/)[0]) % ROW_HEIGHT, 0);
  assert.ok(kept.same, "a row keeps its element while the table scrolls");
  assert.deepEqual(failures, []);
});

test("folders open on demand, keep their children, and indent by depth", async () => {
  const { page } = await browser.open({ bridge: {} });
  await scanVolume(page, "/data");
  await expand(page, "deep");
  for (let level = 1; level <= 3; level++) await expand(page, `level-${level}`);
  assert.equal(await rowNamed(page, "level-3").locator(".name-cell").evaluate((cell) => getComputedStyle(cell).paddingLeft), "64px");
  assert.equal(await rowNamed(page, "deep").locator(".name-cell").evaluate((cell) => getComputedStyle(cell).paddingLeft), "10px");

  const calls = (await callsOf(page, "get_children")).length;
  await rowNamed(page, "deep").getByTitle("Collapse").click();
  assert.equal(await rowNamed(page, "level-1").count(), 0);
  await rowNamed(page, "deep").getByTitle("Expand").click();
  await rowNamed(page, "level-3").waitFor();
  assert.equal((await callsOf(page, "get_children")).length, calls);

  assert.equal(await rowNamed(page, "deep").locator(".disclosure .row-icon-collapse").count(), 1);
  assert.equal(await rowNamed(page, "level-4").locator(".disclosure .row-icon-expand").count(), 1);
  for (const name of ["empty-dir", "link", "huge.bin"]) {
    const disclosure = rowNamed(page, name).locator(".disclosure");
    assert.ok(await disclosure.isDisabled(), `${name} cannot be opened`);
    assert.equal(await disclosure.locator(".row-icon").count(), 0);
    assert.equal(await disclosure.getAttribute("title"), "Expand");
  }
  const { bar, share } = await rowNamed(page, "huge.bin").evaluate((row) => ({
    bar: row.querySelector(".row-bar").offsetWidth / row.offsetWidth,
    share: 60e9 / window.__fakeTree.rootBytes,
  }));
  assert.ok(Math.abs(bar - share) < 0.005, `share bar ${bar}, expected ${share}`);
});

test("a folder of 2,500 entries shows all its rows after two clicks on its last row", async () => {
  const { page, failures } = await browser.open({ bridge: { bulkFolders: 1, bulkChildren: 2500 } });
  await scanVolume(page, "/data");
  await expand(page, "bulk-0");
  // The root's other rows follow the folder's: deep, empty-dir, link, huge.bin and bulk-0 itself.
  const showMore = async (text, index) => {
    await scrollTable(page, (index - 5) * ROW_HEIGHT);
    const more = page.locator(".more-row");
    assert.equal(await more.innerText(), text);
    assert.equal(await more.evaluate((row) => row.style.transform), `translateY(${index * ROW_HEIGHT}px)`);
    await more.getByRole("button").click();
    await page.locator(`.more-row >> text=${text}`).waitFor({ state: "detached" });
  };
  await showMore("Show 1,000 more of 2,500", 1001);
  await showMore("Show 500 more of 2,500", 2001);
  const rows = await drawnRows(page);
  assert.equal(rows.total, 2505);
  await scrollTable(page, rows.total * ROW_HEIGHT);
  assert.equal(await page.locator(".more-row").count(), 0);
  const pages = (await callsOf(page, "get_children")).filter((call) => call.args.node_id !== null);
  assert.deepEqual(pages.map((call) => [call.args.offset, call.args.limit]), [[0, 1000], [1000, 1000], [2000, 1000]]);
  const names = await page.evaluate(() => [...document.querySelectorAll(".file-row .truncate")].map((cell) => cell.textContent));
  assert.ok(names.includes("huge.bin") && names.some((name) => name.startsWith("item-0-")), names.join());
  assert.deepEqual(failures, []);
});

test("header clicks sort descending first, then ascending, and close open folders", async () => {
  const { page } = await browser.open({ bridge: {} });
  await scanVolume(page, "/data");
  await expand(page, "bulk-0");
  const sorts = async () => (await callsOf(page, "get_children")).filter((c) => c.args.node_id === null).map((c) => `${c.args.sort.by} ${c.args.sort.direction}`);
  const firstNames = async () => (await page.locator(".file-row .truncate").allTextContents()).slice(0, 3);

  await page.getByRole("button", { name: "Name", exact: true }).click();
  await page.locator(".file-row .truncate").first().filter({ hasText: "link" }).waitFor();
  assert.deepEqual(await firstNames(), ["link", "huge.bin", "empty-dir"]);
  assert.equal(await page.locator(".file-row").count(), 9);
  await page.getByRole("button", { name: "Name", exact: true }).click();
  await page.locator(".file-row .truncate").first().filter({ hasText: "bulk-0" }).waitFor();
  await page.getByRole("button", { name: "Kind", exact: true }).click();
  await page.locator(".file-row .truncate").first().filter({ hasText: "link" }).waitFor();
  await page.getByRole("button", { name: "Logical", exact: true }).click();
  await page.locator(".file-row .truncate").first().filter({ hasText: "huge.bin" }).waitFor();
  assert.deepEqual(await sorts(), ["logicalBytes desc", "name desc", "name asc", "kind desc", "logicalBytes desc"]);
});

test("moving to the trash asks first, then walks the folder that held the item again", async () => {
  const { page } = await browser.open({ bridge: {} });
  await scanVolume(page, "/data");
  const questions = [];
  page.once("dialog", (dialog) => {
    questions.push(dialog.message());
    dialog.dismiss();
  });
  await rowNamed(page, "huge.bin").getByTitle("Move to Trash").click();
  await page.waitForTimeout(100);
  assert.deepEqual(questions, ["Move /data/huge.bin to Trash?"]);
  assert.equal((await callsOf(page, "trash_item")).length, 0);
  assert.equal(await page.locator(".stale-badge").count(), 0);

  page.once("dialog", (dialog) => dialog.accept());
  await rowNamed(page, "huge.bin").getByTitle("Move to Trash").click();
  await page.waitForFunction(() => window.__calls.some((call) => call.command === "refresh_folder"));
  assert.equal((await callsOf(page, "trash_item")).length, 1);
  // huge.bin lay in the root: the root is walked again, and nothing is left stale.
  assert.deepEqual((await callsOf(page, "refresh_folder")).map((call) => [call.args.scan_id, call.args.node_id]), [["scan-1", 0]]);
  await page.locator(".scan-progress").waitFor({ state: "detached" });
  await page.locator(".file-row").first().waitFor();
  assert.equal(await page.locator(".stale-badge").count(), 0);
});

// A refresh of bulk-3 adds three files after it, so every later node (bulk-4, huge.bin, …) has
// another id in the refreshed tree. Its results are held back: until they load, the rows and the
// map on screen are the refreshed scan's, and act on it.
test("after a folder refresh, the rows and the map still shown act on their own scan until the new tree loads", async () => {
  const { page, failures } = await browser.open({ width: 1280, height: 900, bridge: { holdRefreshed: true } });
  await scanVolume(page, "/data");
  await mapDrawn(page);
  const hugeId = Number(await rowNamed(page, "huge.bin").getAttribute("data-node-id"));
  const map = await page.locator(".map-canvas").boundingBox();
  const bulk = await tileOf(page, "bulk-4");
  await page.mouse.dblclick(map.x + bulk.x + bulk.w / 2, map.y + bulk.y + bulk.h / 2);
  await page.locator(".map-crumb.current", { hasText: "bulk-4" }).waitFor();
  // The clicks also showed the tile's file in the table: its folder is closed again.
  await page.locator(".file-row.selected").waitFor();
  await scrollTable(page, 0);
  await rowNamed(page, "bulk-4").locator('.disclosure[title="Collapse"]').click();
  await rowNamed(page, "huge.bin").waitFor();

  await rowNamed(page, "bulk-3").getByTitle("Refresh").click();
  await page.waitForFunction(() => window.__calls.some((call) => call.command === "get_children" && call.args.scan_id === "scan-2"));
  await page.locator(".scan-progress").waitFor({ state: "detached" });
  page.once("dialog", (dialog) => dialog.accept());
  await rowNamed(page, "huge.bin").getByTitle("Move to Trash").click();
  await page.locator(".stale-badge", { hasText: "Stale" }).waitFor();
  assert.deepEqual((await callsOf(page, "trash_item")).map((call) => call.args), [{ scan_id: "scan-1", node_id: hugeId, expected_path: "/data/huge.bin" }]);
  assert.deepEqual(await page.evaluate(() => window.__trashed), ["/data/huge.bin"]);
  assert.ok((await callsOf(page, "get_treemap")).every((call) => call.args.scan_id === "scan-1"), "the map draws the scan its folder came from");
  assert.deepEqual(await callsOf(page, "release_scan"), []);

  await page.evaluate(() => window.__letRefreshedThrough());
  await page.waitForFunction(() => window.__calls.some((call) => call.command === "release_scan"));
  assert.deepEqual((await callsOf(page, "release_scan")).map((call) => call.args)[0], { scan_id: "scan-1" });
  // The map stays on bulk-4, found again by its path under its new id.
  await page.waitForFunction(() => window.__calls.some((call) => call.command === "get_treemap" && call.args.scan_id === "scan-2"));
  assert.equal(await page.locator(".map-crumb.current").innerText(), "bulk-4");
  const mapOfScan2 = (await callsOf(page, "get_treemap")).find((call) => call.args.scan_id === "scan-2");
  assert.deepEqual(mapOfScan2.args, { ...(await callsOf(page, "get_treemap"))[0].args, scan_id: "scan-2", node_id: bulk.id + 3 });
  // The item went while the refresh ran: the new tree may still show it, so the folder that held
  // it (the root) is walked next, in the new tree, and nothing is left stale.
  await page.waitForFunction(() => window.__calls.filter((call) => call.command === "refresh_folder").length === 2);
  assert.deepEqual((await callsOf(page, "refresh_folder")).map((call) => [call.args.scan_id, call.args.node_id])[1], ["scan-2", 0]);
  await page.locator(".stale-badge").waitFor({ state: "detached" });
  await page.locator(".map-crumb.current", { hasText: "bulk-4" }).waitFor();
  assert.equal(Number(await rowNamed(page, "huge.bin").count()), 1);
  assert.deepEqual(failures, []);
});

test("failures end in the error banner", async (t) => {
  await t.test("a failing action and a failing folder", async () => {
    const { page } = await browser.open({ bridge: { failChildrenOf: "deep" } });
    await scanVolume(page, "/data");
    await rowNamed(page, "link").getByTitle("Open").click();
    await page.locator(".error-banner", { hasText: "no application is registered for this item" }).waitFor();
    await rowNamed(page, "deep").getByTitle("Expand").click();
    await page.locator(".error-banner", { hasText: /^node \d+ does not exist in this scan$/ }).waitFor();
    assert.equal(await rowNamed(page, "deep").getByTitle("Expand").count(), 1);
  });

  await t.test("a scan that fails in the backend leaves the running view", async () => {
    const { page } = await browser.open({ bridge: { pick: "/fail" } });
    await page.getByRole("button", { name: "Choose Folder" }).click();
    await page.locator(".scan-progress").waitFor();
    await page.locator(".error-banner", { hasText: "failed to read metadata for /fail: Permission denied" }).waitFor({ timeout: 5000 });
    assert.equal(await page.locator(".empty-state").innerText(), "No scan loaded");
    assert.equal(await page.locator('.toolbar [title="Scan again"]').count(), 1);
  });

  await t.test("a scan that cannot start", async () => {
    const { page } = await browser.open({ bridge: { pick: "/bad" } });
    await page.getByRole("button", { name: "Choose Folder" }).click();
    await page.locator(".error-banner", { hasText: "/bad: No such file or directory" }).waitFor();
    assert.equal(await page.locator(".empty-state").innerText(), "No scan loaded");
    assert.equal(await page.locator('.toolbar [title="Scan again"]').count(), 1);
  });

  await t.test("a picker and a favorite save that fail", async () => {
    const { page } = await browser.open({ bridge: { pickFails: true, saveFails: true, stored: { recentRoots: ["/data"], favoriteRoots: [] } } });
    await page.getByRole("button", { name: "Choose Folder" }).click();
    await page.locator(".error-banner", { hasText: "the folder picker is not available" }).waitFor();
    await page.getByTitle("Add favorite").click();
    await page.locator(".error-banner", { hasText: "the settings file cannot be written" }).waitFor();
  });
});

test("the running view shows the walk's count, bytes and folder, and offers Cancel", async () => {
  // The walk sends its first batch of events, then waits (for longer than any test runs).
  const { page, failures } = await browser.open({ bridge: { batchDelay: 2_000_000_000 } });
  await page.locator(".root-row", { hasText: "/data" }).click();
  const progress = page.locator(".scan-progress", { hasText: "2,000 entries" });
  await progress.waitFor();
  assert.equal(await progress.innerText(), "2,000 entries\n7.8 MB\n/data/bulk-0/item-2000");
  assert.equal(await page.locator(".metrics-band").getAttribute("aria-busy"), "true");
  assert.equal(await page.locator(".toolbar .cancel-scan").innerText(), "Cancel scan");
  assert.deepEqual(failures, []);
});

test("a cancelled scan shows its totals and loads its results", async () => {
  const { page } = await browser.open({ bridge: { batchDelay: 200 } });
  await page.locator(".root-row", { hasText: "/data" }).click();
  await page.locator(".scan-progress", { hasText: "entries" }).waitFor();
  // The loader turns in steps, with no animation that would redraw every frame.
  const loader = page.locator(".scan-progress svg");
  const angles = new Set();
  for (let look = 0; look < 4; look++) {
    const { animation, transform } = await loader.evaluate((icon) => ({ animation: getComputedStyle(icon).animationName, transform: icon.style.transform }));
    assert.equal(animation, "none");
    angles.add(transform);
    await new Promise((resolve) => setTimeout(resolve, 450));
  }
  assert.ok(angles.size > 1, `the loader turns while the scan runs: ${[...angles]}`);
  // The metrics band counts what the events say while the walk runs.
  const running = await page.locator(".metrics-band .metric").allInnerTexts();
  assert.match(running[0], /^Logical so far\n[\d.]+ [KMG]?B$/);
  assert.match(running[2], /^Entries so far\n[\d,]+$/);
  assert.notEqual(running[2], "Entries so far\n0");
  await saveScreenshot(page, "scan-running-metrics.png");
  await page.getByTitle("Cancel scan").click();
  await page.locator(".file-row").first().waitFor();
  assert.deepEqual((await callsOf(page, "cancel_scan")).map((c) => c.args.scan_id), ["scan-1"]);
  assert.equal((await metricValues(page))[2], "6,009");
  // The results say plainly that they are partial, with a scan again at hand.
  const banner = page.locator(".partial-banner");
  assert.match(await banner.innerText(), /^Cancelled after [\d,]+ entries: sizes so far\. Folders not walked are marked\.\s*Scan again$/);
  await saveScreenshot(page, "scan-cancelled.png");
  await banner.getByRole("button", { name: "Scan again" }).click();
  await page.waitForFunction(() => window.__calls.filter((call) => call.command === "start_scan").length === 2);
  await banner.waitFor({ state: "detached" });
});

test("a double-click on Scan again walks once and cancels nothing: Cancel has its own place", async () => {
  const { page, failures } = await browser.open({ bridge: { batchDelay: 40 } });
  const ended = () => page.locator(".metrics-band:not([aria-busy])").waitFor();
  const started = (count) => page.waitForFunction((wanted) => window.__calls.filter((call) => call.command === "start_scan").length === wanted, count);
  await scanVolume(page, "/data");
  await ended();
  const rescan = page.locator('.toolbar [title="Scan again"]');
  const before = await rescan.boundingBox();
  await rescan.dblclick();
  await started(2);
  await ended();
  assert.deepEqual(await callsOf(page, "cancel_scan"), []);
  assert.equal(await page.locator(".partial-banner").count(), 0);

  // While a walk runs Scan again stays where it was, off; Cancel says what it does, beside it.
  await rescan.click();
  await started(3);
  const cancel = page.locator(".toolbar .cancel-scan");
  await cancel.waitFor();
  assert.equal(await cancel.innerText(), "Cancel scan");
  assert.equal(await rescan.isDisabled(), true);
  assert.deepEqual(await rescan.boundingBox(), before);
  const box = await cancel.boundingBox();
  assert.ok(box.x + box.width <= before.x, `Cancel ${JSON.stringify(box)} clear of Scan again ${JSON.stringify(before)}`);
  await ended();
  assert.deepEqual(failures, []);
});

test("the progress view is drawn at most once per frame however fast events come", async () => {
  const { page } = await browser.open({ bridge: { batches: 60, batchSize: 3000, batchDelay: 0 } });
  await page.evaluate(() => {
    window.__frames = 0;
    window.__commits = [];
    const tick = () => {
      window.__frames++;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    new MutationObserver(() => {
      const progress = document.querySelector(".scan-progress strong");
      if (progress) window.__commits.push({ frame: window.__frames, text: progress.textContent });
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await page.locator(".root-row", { hasText: "/data" }).click();
  await page.locator(".file-row").first().waitFor();
  const commits = await page.evaluate(() => window.__commits);
  const perFrame = new Map();
  for (const commit of commits) perFrame.set(commit.frame, (perFrame.get(commit.frame) ?? 0) + 1);
  const busiest = Math.max(...perFrame.values());
  console.log(`# progress view: ${commits.length} redraws in ${perFrame.size} frames for 180,000 events; at most ${busiest} per frame`);
  assert.ok(busiest <= 1, `redraws per frame: ${busiest}`);
  assert.ok(commits.length < 180, "events are folded, not drawn one by one");
});
