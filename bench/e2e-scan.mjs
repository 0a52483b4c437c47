// Scans a large tree in the real application and reports, next to the command-line scanner on
// the same tree in the same run:
//   - time from the click on the root to the completed view (progress view gone, totals shown);
//   - time from the click to the results shown (table rows and insight rows drawn);
//   - scan events that reached the page, against entries + 2 + errors;
//   - memory of the application's processes (the program and the WebKit processes it starts):
//     the peak of their summed resident size, sampled, and the program's own resident size at the
//     click, at the end and at its peak.
// Run it through bench/e2e-scan.sh, which provides the display and the tree.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { App } from "../tests/e2e/lib/app.mjs";
import { World } from "../tests/e2e/lib/world.mjs";

const [tree, cli] = process.argv.slice(2);
if (!tree || !cli) {
  console.error("usage: node bench/e2e-scan.mjs TREE CORVANE_CLI (with CORVANE_AUTOMATION_BINARY set)");
  process.exit(2);
}

const SAMPLE_MS = 100;

// --- processes and memory ------------------------------------------------------------------------

function parentsOf() {
  const parents = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(entry), Number(fields[1]));
    } catch {
      // gone meanwhile
    }
  }
  return parents;
}

function descendants(root) {
  const parents = parentsOf();
  const found = [];
  const wanted = new Set([root]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (wanted.has(parent) && !wanted.has(pid)) {
        wanted.add(pid);
        found.push(pid);
        grew = true;
      }
    }
  }
  return found;
}

function statusOf(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/status`, "utf8");
    const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
    return { name: /^Name:\s+(.*)$/m.exec(text)?.[1] ?? "?", rss: kib("VmRSS") * 1024, hwm: kib("VmHWM") * 1024 };
  } catch {
    return null;
  }
}

// The application's processes: everything the driver started, less nothing of the driver itself.
function appProcesses(driverPid) {
  return descendants(driverPid)
    .map((pid) => ({ pid, ...statusOf(pid) }))
    .filter((p) => p.name && p.name !== "?");
}

const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

// --- the command-line scanner ----------------------------------------------------------------------

// Wall time of one `corvane-cli scan --json` of the tree, and its peak resident size when
// /usr/bin/time is there to tell it.
function timeCli() {
  const timer = fs.existsSync("/usr/bin/time");
  const [command, args] = timer ? ["/usr/bin/time", ["-f", "peak-kib %M", cli, "scan", "--json", tree]] : [cli, ["scan", "--json", tree]];
  const start = process.hrtime.bigint();
  const run = spawnSync(command, args, { stdio: ["ignore", "ignore", "pipe"], maxBuffer: 1 << 26 });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (run.status !== 0) throw new Error(`${cli} scan --json failed (${run.status}): ${run.stderr}`);
  const peak = /peak-kib (\d+)/.exec(String(run.stderr))?.[1];
  return { seconds, peak: peak ? Number(peak) * 1024 : null };
}

// --- the page side -----------------------------------------------------------------------------------

// Installed before the click, beside the harness's probes (which count the events that reach
// the page and keep the final summary): notes the time of the completed view and of the results
// shown.
function installStopwatch() {
  const watch = { t0: null, completed: null, results: null };
  const probe = window.__e2e;
  const filesTile = () =>
    [...document.querySelectorAll(".metrics-band .metric")].find((t) => t.querySelector("span")?.textContent.trim() === "Files");
  const check = () => {
    if (watch.t0 === null) return;
    const now = performance.now();
    if (watch.completed === null && probe.summary && !document.querySelector(".scan-progress") && filesTile()?.querySelector("strong")?.textContent.trim() !== "0")
      watch.completed = now;
    if (watch.results === null && watch.completed !== null && document.querySelector(".virtual-table .file-row") && document.querySelector(".insight-row"))
      watch.results = now;
  };
  new MutationObserver(check).observe(document.documentElement, { childList: true, subtree: true, characterData: true });
  window.__bench = watch;
}

function clickRoot(root) {
  const row = [...document.querySelectorAll(".sidebar .shortcut-row")].find((r) => r.querySelector("button").textContent.trim() === root);
  if (!row) return false;
  window.__bench.t0 = performance.now();
  row.querySelector("button").click();
  return true;
}

// --- the run ---------------------------------------------------------------------------------------

const root = fs.realpathSync(tree);
console.log(`tree: ${root}`);
timeCli(); // warms the caches for both sides
const world = new World();
world.seedSettings({ recentRoots: [root] });
const app = await App.launch(world);
let report;
try {
  const driverPid = app.session.driverProcess.pid;
  await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
  await app.js(installStopwatch);
  const program = appProcesses(driverPid).find((p) => p.name.startsWith("corvane"));
  const before = appProcesses(driverPid);

  let peakSum = 0;
  let peakProgram = 0;
  const sampler = setInterval(() => {
    const processes = appProcesses(driverPid);
    peakSum = Math.max(peakSum, processes.reduce((sum, p) => sum + p.rss, 0));
    const own = processes.find((p) => p.pid === program.pid);
    if (own) peakProgram = Math.max(peakProgram, own.rss);
  }, SAMPLE_MS);

  if (!(await app.js(clickRoot, root))) throw new Error("the seeded root is not in the sidebar");
  // Every two seconds until the results show: the events the page has received so far and the
  // program's resident size, to see whether delivery keeps up with the walk.
  const timeline = [];
  const clicked = Date.now();
  let watch = null;
  while (watch === null) {
    await new Promise((resolve) => setTimeout(resolve, 2000));
    const state = await app.js(() => ({
      events: window.__e2e.events,
      done: window.__bench.results !== null ? { ...window.__bench, lastEvent: window.__e2e.lastEventAt, summary: window.__e2e.summary } : null,
    }));
    const own = statusOf(program.pid);
    timeline.push(`${((Date.now() - clicked) / 1000).toFixed(0)} s: ${state.events} events, program ${mib(own?.rss ?? 0)}`);
    watch = state.done;
    if (Date.now() - clicked > 600000) throw new Error("the results did not show within ten minutes");
  }
  const counted = await app.js(() => window.__e2e.events);
  clearInterval(sampler);
  const after = appProcesses(driverPid);

  const cliRuns = [timeCli(), timeCli(), timeCli()].sort((a, b) => a.seconds - b.seconds);
  const cliSeconds = cliRuns[1].seconds;
  const s = watch.summary;
  const entries = s.fileCount + s.directoryCount + s.symlinkCount - 1;
  const resultsSeconds = (watch.results - watch.t0) / 1000;
  report = [
    `entries: ${entries} (files ${s.fileCount}, folders ${s.directoryCount}, links ${s.symlinkCount}), errors ${s.errorCount}`,
    `click to completed view: ${((watch.completed - watch.t0) / 1000).toFixed(2)} s`,
    `click to last event received: ${((watch.lastEvent - watch.t0) / 1000).toFixed(2)} s`,
    `click to results shown: ${resultsSeconds.toFixed(2)} s`,
    `corvane-cli scan --json (median of 3): ${cliSeconds.toFixed(2)} s${cliRuns[1].peak ? `, peak resident ${mib(cliRuns[1].peak)}` : ""}`,
    `results shown / cli: ${(resultsSeconds / cliSeconds).toFixed(2)}x (target: at most 1.5x)`,
    `events received by the page: ${counted}; entries + 2 + errors = ${entries + 2 + s.errorCount}${counted === entries + 2 + s.errorCount ? " (equal)" : " (DIFFERENT)"}`,
    `application processes, peak of summed resident size (sampled every ${SAMPLE_MS} ms): ${mib(peakSum)}`,
    `program ${program.name}: resident ${mib(before.find((p) => p.pid === program.pid).rss)} at the click, peak ${mib(peakProgram)} sampled, ${mib(after.find((p) => p.pid === program.pid)?.rss ?? 0)} at the end`,
    ...after.map((p) => `  ${p.name} (${p.pid}): resident ${mib(p.rss)}, peak ${mib(p.hwm)}`),
    "timeline (from the click):",
    ...timeline.map((line) => `  ${line}`),
  ];
} finally {
  await app.screenshot("e2e-scan").catch(() => {});
  await app.close();
  await world.remove();
}
console.log(report.join("\n"));
