// Scans one folder in the real application, then scrolls its results table a fixed distance
// every animation frame from top to bottom and records the time between frames. At 60 frames a
// second a frame that keeps its time is about 16.7 ms apart from the last; one that is late shows
// as a longer interval. Prints each round and the medians of the rounds' figures.
// Run it through bench/e2e-scroll.sh, which provides the display.
import fs from "node:fs";
import { App } from "../tests/e2e/lib/app.mjs";
import { World } from "../tests/e2e/lib/world.mjs";
import { loadAverage, median } from "./lib/proc.mjs";

const [folderArg, roundsArg] = process.argv.slice(2);
if (!folderArg) {
  console.error("usage: node bench/e2e-scroll.mjs FOLDER [ROUNDS] (with CORVANE_AUTOMATION_BINARY set)");
  process.exit(2);
}
const folder = fs.realpathSync(folderArg);
const ROUNDS = Math.max(1, Number(roundsArg ?? 3) || 3);
const STEP_PX = 120;

function clickRoot(root) {
  const row = [...document.querySelectorAll(".sidebar .shortcut-row")].find((r) => r.querySelector("button").textContent.trim() === root);
  if (!row) return false;
  row.querySelector("button").click();
  return true;
}

function scrollToBottom(step) {
  return new Promise((done) => {
    const table = document.querySelector(".virtual-table");
    const intervals = [];
    let last = null;
    const frame = (now) => {
      if (last !== null) intervals.push(now - last);
      last = now;
      if (table.scrollTop + table.clientHeight >= table.scrollHeight - 1) {
        const count = Number(document.querySelector("[aria-rowcount]")?.getAttribute("aria-rowcount"));
        done({ intervals, rows: count > 0 ? count - 1 : null }); // the header is a row of the grid too
        return;
      }
      table.scrollTop += step;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}

function figures(intervals) {
  const sorted = [...intervals].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { frames: sorted.length, median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1], late: sorted.filter((v) => v > 20).length };
}

async function round() {
  const world = new World();
  world.seedSettings({ recentRoots: [folder] });
  const app = await App.launch(world);
  try {
    await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
    if (!(await app.js(clickRoot, folder))) throw new Error("the seeded root is not in the sidebar");
    await app.waitFor(() => document.querySelectorAll(".virtual-table .file-row").length > 10 && document.querySelector(".insight-row") !== null, "the results", 120000);
    await new Promise((resolve) => setTimeout(resolve, 1500)); // let the results view settle
    const { intervals, rows } = await app.js(scrollToBottom, STEP_PX);
    return { ...figures(intervals), rows };
  } finally {
    await app.close();
    await world.remove();
  }
}

console.log(`folder: ${folder}; ${ROUNDS} rounds, ${STEP_PX} px a frame; load average at the start ${loadAverage()}`);
const rounds = [];
for (let i = 1; i <= ROUNDS; i++) {
  const r = await round();
  rounds.push(r);
  console.log(
    `round ${i}: ${r.frames} frames over ${r.rows ?? "?"} rows; between frames median ${r.median.toFixed(1)} ms, ` +
      `95th percentile ${r.p95.toFixed(1)} ms, longest ${r.max.toFixed(1)} ms; over 20 ms: ${r.late}; load ${loadAverage()}`,
  );
}
const pick = (key) => median(rounds.map((r) => r[key])).toFixed(1);
console.log(`medians of the rounds: between frames ${pick("median")} ms, 95th percentile ${pick("p95")} ms, longest ${pick("max")} ms, frames over 20 ms ${pick("late")}`);
