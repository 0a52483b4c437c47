// Measures, without judging, how smoothly the table scrolls through 5,000 rows: the page is
// scrolled a fixed distance every animation frame from top to bottom, and for every frame the
// time between frames and the time the page spent on it (scroll handling, redraw of the rows and
// layout, up to the frame callback) are recorded, next to the same loop without scrolling. The figures go to the log and to a JSON file.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { writeFile, mkdir } from "node:fs/promises";
import { join } from "node:path";
import { artifactsDir, startBrowser } from "./harness.mjs";
import { expand, scanVolume } from "./steps.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

const summary = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { frames: values.length, median: at(0.5), p95: at(0.95), p99: at(0.99), max: sorted[sorted.length - 1], over16ms: values.filter((v) => v > 16).length, over20ms: values.filter((v) => v > 20).length };
};
const round = (stats) => Object.fromEntries(Object.entries(stats).map(([k, v]) => [k, Math.round(v * 100) / 100]));

test("frame timing while scrolling 5,000 rows from top to bottom", async () => {
  const { page } = await browser.open({ width: 1280, height: 800, bridge: {} });
  await scanVolume(page, "/data");
  const folders = (await page.locator(".file-row .truncate").allTextContents()).filter((name) => name.startsWith("bulk-"));
  for (const name of folders.reverse()) await expand(page, name);

  const result = await page.evaluate(
    (step) =>
      new Promise((done) => {
        const table = document.querySelector(".virtual-table");
        const intervals = [];
        const work = [];
        let last = null;
        const frame = (now) => {
          // Reading a box forces the layout of whatever the last scroll changed.
          table.querySelector(".file-row")?.getBoundingClientRect();
          work.push(performance.now() - now);
          if (last !== null) intervals.push(now - last);
          last = now;
          if (table.scrollTop + table.clientHeight >= table.scrollHeight - 1) {
            done({ intervals, work, rows: table.scrollHeight / 38, drawn: document.querySelectorAll(".file-row").length });
            return;
          }
          table.scrollTop += step;
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }),
    38 * 10,
  );
  // The same loop without scrolling, for comparison: what the machine gives any frame right now.
  const idle = await page.evaluate(
    (count) =>
      new Promise((done) => {
        const work = [];
        const frame = (now) => {
          document.querySelector(".file-row")?.getBoundingClientRect();
          work.push(performance.now() - now);
          if (work.length < count) requestAnimationFrame(frame);
          else done(work);
        };
        requestAnimationFrame(frame);
      }),
    200,
  );
  // Wall-clock times depend on what else the machine runs; the CPU time of the page's main thread,
  // read from a trace of 100 more frames of the same scroll upwards, does much less.
  await browser.browser.startTracing(page, { categories: ["toplevel"] });
  await page.evaluate(
    (step) =>
      new Promise((done) => {
        const table = document.querySelector(".virtual-table");
        let frames = 0;
        const frame = () => {
          table.scrollTop -= step;
          if (++frames < 100) requestAnimationFrame(frame);
          else requestAnimationFrame(() => done());
        };
        requestAnimationFrame(frame);
      }),
    38 * 10,
  );
  const trace = JSON.parse((await browser.browser.stopTracing()).toString()).traceEvents;
  const mainThreads = new Set(trace.filter((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`));
  const tasks = trace.filter((e) => e.ph === "X" && e.name === "ThreadControllerImpl::RunTask" && mainThreads.has(`${e.pid}:${e.tid}`));
  const cpu = tasks.reduce((sum, e) => sum + (e.tdur ?? 0), 0) / 1000;
  const mainThreadCpuPerFrame = Math.round((cpu / 100) * 100) / 100;

  const report = { mainThreadCpuPerFrame, idleWorkPerFrame: round(summary(idle)), rows: result.rows, rowsDrawnAtBottom: result.drawn, scrollPerFrame: "10 rows", frameInterval: round(summary(result.intervals)), workPerFrame: round(summary(result.work)) };
  console.log(`# scroll timing: ${JSON.stringify(report)}`);
  await mkdir(artifactsDir, { recursive: true });
  await writeFile(join(artifactsDir, "scroll-timing.json"), JSON.stringify({ ...report, intervals: result.intervals, work: result.work }, null, 1));
  assert.equal(result.rows, 5014);
});
