// Shared set-up of the browser tests: a small static server for the built page and Debian's
// Chromium driven headless through playwright-core. Nothing is downloaded.
import { createServer } from "node:http";
import { readFile, mkdir } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join, extname, resolve, normalize, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { createRequire } from "node:module";

const here = dirname(fileURLToPath(import.meta.url));
// The browser driver and axe-core are the page's own development packages (ui/node_modules).
const pagePackages = createRequire(join(here, "../../ui/package.json"));
const { chromium } = pagePackages("playwright-core");
export const pageDir = resolve(process.env.CORVANE_PAGE_DIR ?? join(here, "../../ui/dist"));
export const artifactsDir = resolve(process.env.CORVANE_ARTIFACTS_DIR ?? join(here, "../artifacts"));
export const fakeBridgePath = join(here, "fake-bridge.js");
const axePath = pagePackages.resolve("axe-core/axe.min.js");

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" };

function serve(root) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://page").pathname);
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((ready) => server.listen(0, "127.0.0.1", () => ready(server)));
}

// One browser and one server for a test file; each test opens its own context. Playwright starts
// Chromium on a fresh temporary profile of its own, removed when the browser closes.
export async function startBrowser() {
  if (!existsSync(join(pageDir, "index.html"))) throw new Error(`no built page in ${pageDir}: run npm run build`);
  const server = await serve(pageDir);
  const browser = await chromium.launch({
    executablePath: process.env.CORVANE_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    url,
    browser,
    // Opens the page at the given size; with `bridge` the fake application bridge is installed
    // before any script of the page runs.
    async open({ width = 1280, height = 800, bridge = null, context = null } = {}) {
      const ctx = context ?? (await browser.newContext({ viewport: { width, height }, locale: "en-US" }));
      const page = await ctx.newPage();
      const failures = [];
      page.on("pageerror", (error) => failures.push(error));
      if (bridge) {
        await page.addInitScript((config) => {
          window.__fakeConfig = config;
        }, bridge);
        await page.addInitScript({ path: fakeBridgePath });
      }
      await page.goto(url);
      return { page, context: ctx, failures };
    },
    async close() {
      await browser.close();
      await new Promise((done) => server.close(done));
    },
  };
}

export async function saveScreenshot(page, name) {
  await mkdir(artifactsDir, { recursive: true });
  const path = join(artifactsDir, name);
  await page.screenshot({ path });
  return path;
}

// The serious and critical findings of axe-core over the whole page as it stands, one line each:
// rule, element and what is wrong.
export async function accessibilityFaults(page) {
  // Evaluated through the browser's debugging protocol: the page's policy refuses inline scripts.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(await readFile(axePath, "utf8"));
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document, { resultTypes: ["violations"] });
    return violations
      .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
      .flatMap((violation) =>
        violation.nodes.map((node) => {
          const check = [...node.any, ...node.all, ...node.none][0];
          return `${violation.id}: ${node.target.join(" ")}: ${check?.message ?? violation.help}`;
        }),
      );
  });
}
