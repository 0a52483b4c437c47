// Steps the browser tests share: what a user does on the page, and what the tests read back.
export const ROW_HEIGHT = 38;

export async function scanVolume(page, name) {
  await page.locator(".root-row", { hasText: name }).click();
  await page.locator(".file-row").first().waitFor();
}

export function rowNamed(page, name) {
  return page.locator(".file-row", { has: page.locator(".truncate", { hasText: new RegExp(`^${name}$`) }) });
}

export async function expand(page, name) {
  const row = rowNamed(page, name);
  await row.locator(".disclosure").click();
  await row.locator('.disclosure[title="Collapse"]').waitFor();
}

export async function callsOf(page, command) {
  return page.evaluate((wanted) => window.__calls.filter((call) => call.command === wanted), command);
}

export async function drawnRows(page) {
  return page.evaluate((height) => {
    const table = document.querySelector(".virtual-table");
    const first = Math.floor(table.scrollTop / height);
    const last = Math.floor((table.scrollTop + table.clientHeight - 1) / height);
    const total = document.querySelector(".virtual-spacer").offsetHeight / height;
    const visible = Math.min(last, total - 1) - first + 1;
    return { drawn: document.querySelectorAll(".file-row").length, visible, first, last, total };
  }, ROW_HEIGHT);
}

export async function scrollTable(page, top) {
  await page.evaluate((y) => {
    document.querySelector(".virtual-table").scrollTop = y;
  }, top);
  // Let the scroll event and the redraw it causes run.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

export async function metricValues(page) {
  return page.locator(".metric strong").allTextContents();
}
