// Scans one tree with the desktop disk-usage tools a Linux user would pick instead (Filelight,
// QDirStat, Baobab) and with Corvane, in turn, several rounds, on the display the caller provides.
// Each peer is launched on the tree and followed until its processes go quiet; Corvane is launched,
// left to settle, and followed from the click on the tree's root until it goes quiet. For each:
// seconds until its results show (Corvane: its results view on screen; a peer, which does not say
// when its scan ends: the start of its first quiet second), seconds to quiet, CPU seconds over all
// its processes, and the peaks of their summed proportional size (shared libraries counted once)
// and summed resident size. Run it through bench/compare-gui-peers.sh.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { App } from "../tests/e2e/lib/app.mjs";
import { World } from "../tests/e2e/lib/world.mjs";
import { loadAverage, median, mib, processesBelow, statusOf, untilQuiet } from "./lib/proc.mjs";

const [tree, roundsArg] = process.argv.slice(2);
if (!tree) {
  console.error("usage: node bench/compare-gui-peers.mjs TREE [ROUNDS] (with CORVANE_AUTOMATION_BINARY set)");
  process.exit(2);
}
const ROUNDS = Math.max(1, Number(roundsArg ?? 3) || 3);
const root = fs.realpathSync(tree);

const PEERS = [
  { name: "Filelight", command: "filelight", args: [root] },
  { name: "QDirStat", command: "qdirstat", args: [root] },
  { name: "Baobab", command: "baobab", args: [root] },
];

// A peer in a home of its own (no settings from earlier runs), as the leader of its own process
// group so that it and everything it started can be ended together.
async function measurePeer(peer) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "gui-peer-"));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: `${home}/config`, XDG_CACHE_HOME: `${home}/cache`, XDG_DATA_HOME: `${home}/data` };
  const since = performance.now();
  const child = spawn(peer.command, peer.args, { env, stdio: "ignore", detached: true });
  const list = () => [{ pid: child.pid, ...statusOf(child.pid) }, ...processesBelow(child.pid)].filter((p) => p.name && p.name !== "?");
  try {
    const r = await untilQuiet(list, { since });
    return { ...r, results: r.firstQuiet };
  } finally {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // already gone
    }
    fs.rmSync(home, { recursive: true, force: true });
  }
}

// Notes (on the page's clock) the click and the moment the results view shows: the table's rows
// and the insights, with the walk's progress gone.
function clickRoot(root) {
  const row = [...document.querySelectorAll(".sidebar .shortcut-row")].find((r) => r.querySelector("button").textContent.trim() === root);
  if (!row) return false;
  const watch = { t0: performance.now(), results: null };
  const check = () => {
    if (watch.results === null && !document.querySelector(".scan-progress") && document.querySelector(".virtual-table .file-row") && document.querySelector(".insight-row"))
      watch.results = performance.now();
  };
  new MutationObserver(check).observe(document.documentElement, { childList: true, subtree: true, characterData: true });
  window.__compare = watch;
  row.querySelector("button").click();
  return true;
}

async function measureCorvane() {
  const world = new World();
  world.seedSettings({ recentRoots: [root] });
  const app = await App.launch(world);
  try {
    const driverPid = app.session.driverProcess.pid;
    await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const list = () => processesBelow(driverPid);
    const since = performance.now();
    if (!(await app.js(clickRoot, root))) throw new Error("the seeded root is not in the sidebar");
    const result = await untilQuiet(list, { since });
    const watch = await app.js(() => window.__compare);
    if (watch.results === null) throw new Error("Corvane went quiet without showing results");
    return { ...result, results: (watch.results - watch.t0) / 1000 };
  } finally {
    await app.close();
    await world.remove();
  }
}

console.log(`tree: ${root}; ${ROUNDS} rounds; load average at the start ${loadAverage()}`);
const tools = [...PEERS.map((peer) => ({ name: peer.name, run: () => measurePeer(peer) })), { name: "Corvane (from the click)", run: measureCorvane }];
const results = new Map(tools.map((t) => [t.name, []]));
for (let round = 1; round <= ROUNDS; round++) {
  for (const tool of tools) {
    const r = await tool.run();
    results.get(tool.name).push(r);
    console.log(
      `round ${round}: ${tool.name}: results shown after ${r.results.toFixed(2)} s, quiet after ${r.seconds.toFixed(2)} s, CPU ${r.cpu.toFixed(2)} s, ` +
        `peak summed proportional ${mib(r.peakPss)}, resident ${mib(r.peak)}; load ${loadAverage()}`,
    );
  }
}
console.log("medians:");
console.log("| tool | seconds to results shown | seconds to quiet | CPU s | peak summed proportional | peak summed resident |");
console.log("|---|---|---|---|---|---|");
for (const [name, rs] of results) {
  const m = (pick) => median(rs.map(pick));
  console.log(`| ${name} | ${m((r) => r.results).toFixed(2)} | ${m((r) => r.seconds).toFixed(2)} | ${m((r) => r.cpu).toFixed(2)} | ${mib(m((r) => r.peakPss))} | ${mib(m((r) => r.peak))} |`);
}
const leanest = Math.min(...PEERS.map((peer) => median(results.get(peer.name).map((r) => r.peakPss))));
const corvane = median(results.get("Corvane (from the click)").map((r) => r.seconds));
for (const peer of PEERS) {
  console.log(`Corvane / ${peer.name}, time to quiet: ${(corvane / median(results.get(peer.name).map((r) => r.seconds))).toFixed(2)}x`);
}
const corvanePss = median(results.get("Corvane (from the click)").map((r) => r.peakPss));
console.log(`Corvane's peak summed proportional size / the leanest peer's: ${(corvanePss / leanest).toFixed(2)}x`);
console.log(`load average at the end ${loadAverage()}`);
