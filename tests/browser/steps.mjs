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

// The answer the page drew, asked again of the bridge, and the tile of a named node in it.
export async function tileOf(page, name) {
  return page.evaluate(async (wanted) => {
    const call = window.__calls.filter((c) => c.command === "get_treemap").at(-1);
    const answer = await window.__CORVANE__.invoke("get_treemap", call.args);
    const children = await window.__CORVANE__.invoke("get_children", { scan_id: call.args.scan_id, node_id: null, sort: { by: "name", direction: "asc" }, offset: 0, limit: 100 });
    const node = children.items.find((item) => item.name === wanted);
    for (let i = 0; i < answer.tiles.length; i += 7) {
      if (answer.tiles[i] === node.id) {
        const ratio = window.devicePixelRatio;
        const [, x, y, w, h] = answer.tiles.slice(i, i + 7);
        return { id: node.id, x: x / ratio, y: y / ratio, w: w / ratio, h: h / ratio, device: { x, y, w, h } };
      }
    }
    return null;
  }, name);
}

export async function mapDrawn(page) {
  await page.locator(".map-canvas:not([hidden])").waitFor();
  await page.waitForFunction(() => {
    const canvas = document.querySelector(".map-canvas");
    return canvas && canvas.width > 0 && window.__calls.some((c) => c.command === "get_treemap");
  });
  // Let the answer arrive and be painted.
  await page.evaluate(() => new Promise((done) => setTimeout(() => requestAnimationFrame(() => done()), 50)));
}
