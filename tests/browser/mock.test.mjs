// The page outside the application, as a user sees it in an ordinary browser.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { saveScreenshot, startBrowser } from "./harness.mjs";
import { metricValues, rowNamed } from "./steps.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

test("before any scan the page shows the sample volumes and empty views", async () => {
  const { page, failures } = await browser.open();
  await page.locator(".root-row").first().waitFor();
  assert.equal(await page.locator(".brand-text").innerText(), "Corvane\n2 volumes");
  assert.deepEqual(await page.locator(".root-row strong").allTextContents(), ["Macintosh HD", "5TB"]);
  assert.deepEqual(await page.locator(".root-row .capacity").allTextContents(), ["644 GB used of 926 GB", "3.0 TB used of 4.5 TB"]);
  assert.deepEqual(await page.locator(".scan-title > *").allTextContents(), ["No scan loaded", "No scan loaded"]);
  assert.equal(await page.locator(".toolbar-actions button").count(), 0);
  assert.deepEqual(await metricValues(page), ["0 B", "n/a", "0", "0", "0"]);
  assert.deepEqual(await page.locator(".sidebar .muted-line").allTextContents(), ["None", "None"]);
  assert.equal(await page.locator(".empty-state").innerText(), "No scan loaded");
  assert.deepEqual(await page.locator(".insight-panel .muted-line").allTextContents(), ["None", "None", "None"]);
  assert.deepEqual(failures, []);
});

test("a volume click runs the sample scan to its end and fills every view", async () => {
  const { page, failures } = await browser.open();
  // The sample scan takes 300 ms, too short to count on seeing it under way on a busy machine:
  // the page's clock stands still until the running view has been looked at. (Its count, bytes
  // and folder are looked at in the bridge's tests, with a walk that waits.)
  await page.clock.install();
  const holdTime = async () => page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await holdTime();
  await page.locator(".root-row", { hasText: "Macintosh HD" }).click();
  await page.locator(".scan-progress").waitFor();
  assert.equal(await page.locator('.toolbar [title="Cancel scan"]').count(), 1, "the running view offers Cancel");
  await page.clock.resume();
  await page.locator(".file-row").first().waitFor();
  await page.locator(".metrics-band:not([aria-busy])").waitFor();

  assert.deepEqual(await metricValues(page), ["63 GB", "63 GB", "50,421", "4,390", "2"]);
  await saveScreenshot(page, "mock-complete.png");

  await page.locator(".metric", { hasText: "Errors" }).click();
  const errors = page.getByRole("dialog", { name: "Unreadable paths" });
  await errors.locator(".error-row").nth(1).waitFor();
  assert.deepEqual(await errors.locator(".error-row").first().allInnerTexts(), ["/private/var/db/sudo\nPermission denied (os error 13)"]);
  await saveScreenshot(page, "mock-errors.png");
  await page.keyboard.press("Escape");
  assert.equal(await errors.count(), 0);
  assert.deepEqual(await page.locator(".file-row .truncate").allTextContents(), ["Applications", "Users", "large-video.mov"]);
  assert.deepEqual(await rowNamed(page, "Users").locator(".size-cell").allTextContents(), ["23 GB", "23 GB"]);
  // A folder below Users could not be read: its row says its size leaves something out.
  assert.equal(await rowNamed(page, "Users").locator(".row-marker").getAttribute("title"), "Some folders below could not be read: the size leaves them out");
  assert.equal(await rowNamed(page, "Applications").locator(".row-marker").count(), 0);
  assert.equal(await rowNamed(page, "large-video.mov").locator(".kind-cell").innerText(), "File");
  assert.equal(await page.locator('.toolbar [title="Scan again"]').count(), 1);
  assert.deepEqual(await page.locator(".insight-panel").first().locator(".insight-row").allInnerTexts(), ["large-video.mov\n7.5 GB"]);
  assert.deepEqual(await page.locator(".insight-panel").nth(2).locator(".insight-row span").allTextContents(), [".mov", ".app"]);

  await page.getByRole("button", { name: "Logical", exact: true }).click();
  await page.locator(".file-row .truncate").first().filter({ hasText: "large-video.mov" }).waitFor();

  page.once("dialog", (dialog) => dialog.accept());
  await holdTime();
  await rowNamed(page, "Users").getByTitle("Move to Trash").click();
  // The folder that held it is walked again at once; the refreshed scan is no longer stale.
  await page.locator(".scan-progress").waitFor();
  await page.clock.resume();
  await page.locator(".scan-progress").waitFor({ state: "detached" });
  await page.locator(".file-row").nth(2).waitFor();
  assert.equal(await page.locator(".stale-badge").count(), 0);
  assert.equal(await page.locator(".file-row").count(), 3);
  assert.deepEqual(failures, []);
});

test("favorites and recent roots survive a reload", async () => {
  const { page } = await browser.open();
  await page.locator(".root-row", { hasText: "5TB" }).click();
  await page.locator(".file-row").first().waitFor();
  await page.getByRole("button", { name: "Choose Folder" }).click();
  await page.locator(".file-row").first().waitFor();
  const recent = page.locator(".sidebar-section", { hasText: "Recent" });
  assert.deepEqual(await recent.locator(".shortcut-scan").allTextContents(), ["/", "/Volumes/5TB"]);
  await recent.locator(".shortcut-row", { hasText: "/Volumes/5TB" }).getByTitle("Add favorite").click();
  assert.equal(await recent.locator(".shortcut-row", { hasText: "/Volumes/5TB" }).getByTitle("Remove favorite").count(), 1);

  await page.reload();
  await page.locator(".root-row").first().waitFor();
  await recent.locator(".shortcut-row").first().waitFor();
  assert.deepEqual(await recent.locator(".shortcut-scan").allTextContents(), ["/", "/Volumes/5TB"]);
  const favorites = page.locator(".sidebar-section", { hasText: "Favorites" });
  assert.deepEqual(await favorites.locator(".shortcut-scan").allTextContents(), ["/Volumes/5TB"]);
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem("roots")));
  assert.deepEqual(stored, { recentRoots: ["/Volumes/5TB", "/"], favoriteRoots: ["/Volumes/5TB"] });

  await favorites.getByTitle("Remove favorite").click();
  assert.equal(await favorites.locator(".muted-line").innerText(), "None");
});

test("a scan starts when the settings cannot be stored, and the banner says why", async () => {
  const context = await browser.browser.newContext({ viewport: { width: 1280, height: 800 }, locale: "en-US" });
  // A full disk: the browser's storage refuses every write.
  await context.addInitScript(() => {
    Storage.prototype.setItem = () => {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    };
  });
  const { page, failures } = await browser.open({ context });
  await page.locator(".root-row", { hasText: "Macintosh HD" }).click();
  await page.locator(".file-row").first().waitFor();
  assert.equal(await page.locator(".error-banner").innerText(), "The quota has been exceeded.");
  assert.deepEqual(await metricValues(page), ["63 GB", "63 GB", "50,421", "4,390", "2"]);
  const recent = page.locator(".sidebar-section", { hasText: "Recent" });
  assert.deepEqual(await recent.locator(".shortcut-scan").allTextContents(), ["/"]);
  assert.deepEqual(failures, []);
  await context.close();
});

// The built page carries its policy: a request to another address, an image from elsewhere and an
// inline script are each refused, whatever serves the page.
test("the built page refuses requests, images and scripts from anywhere but itself", async () => {
  const { page, failures } = await browser.open();
  await page.locator(".root-row").first().waitFor();
  const refused = await page.evaluate(async () => {
    const seen = [];
    document.addEventListener("securitypolicyviolation", (event) => seen.push(event.effectiveDirective));
    await fetch("http://192.0.2.1/").catch(() => null);
    const image = document.createElement("img");
    image.src = "http://192.0.2.1/pixel.png";
    document.body.append(image);
    const script = document.createElement("script");
    script.textContent = "window.__inlineRan = true";
    document.body.append(script);
    await new Promise((resolve) => setTimeout(resolve, 300));
    return { seen: [...new Set(seen)].sort(), inlineRan: window.__inlineRan === true };
  });
  assert.deepEqual(refused, { seen: ["connect-src", "img-src", "script-src-elem"], inlineRan: false });
  assert.deepEqual(failures, []);
});
