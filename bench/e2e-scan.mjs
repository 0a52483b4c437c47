// Scans a large tree in the real application, several rounds, and reports next to the
// command-line scanner on the same tree, timed around each round:
//   - time from the click on the root to the completed view (progress view gone, totals shown)
//     to the first rows of the tree walked so far (while the walk runs), and to the results shown
//     (table rows and insight rows drawn); the ratio of the latter to
//     `corvane-cli scan --json` in the same round, and the median over the rounds;
//   - scan events that reached the page, against entries + 2 + errors (every round);
//   - CPU seconds per million events, from /proc per thread: the program's main thread, its other
//     threads, WebKit's web process (with its busiest threads) and the other WebKit processes;
//   - memory: every process's resident and proportional set size while idle before the first
//     scan (from /proc/PID/smaps_rollup), the peaks of the summed resident and proportional sizes
//     during the scan, and the program's own resident size at the click and at its peak;
//   - quiet: followed for QUIET_WATCH_MS after the results show, the end of the last 100 ms in
//     which all the processes together used more than one clock tick of CPU, after the results, and
//     the CPU the program's main thread and all processes used in that time.
// Run it through bench/e2e-scan.sh, which provides the display and the tree.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { App } from "../tests/e2e/lib/app.mjs";
import { World } from "../tests/e2e/lib/world.mjs";
import { loadAverage as load, median, mib, processCpu, processesBelow, rollupOf, statusOf, threadCpu } from "./lib/proc.mjs";

const [tree, cli, runsArg] = process.argv.slice(2);
if (!tree || !cli) {
  console.error("usage: node bench/e2e-scan.mjs TREE CORVANE_CLI [ROUNDS] (with CORVANE_AUTOMATION_BINARY set)");
  process.exit(2);
}
const ROUNDS = Math.max(1, Number(runsArg ?? 5) || 5);
const SAMPLE_MS = 100;
const PSS_EVERY = 3; // the proportional size every third sample: reading it walks the page tables
const QUIET_WATCH_MS = 4000;
// CPU time in /proc moves in 10 ms clock ticks, so one tick in a 100 ms sample reads as a tenth of
// a core whether the processes ran 10 ms or a moment: busy is more than one tick.
const BUSY_SHARE = 0.15;

// The application's processes: everything the driver started.
function appProcesses(driverPid) {
  return processesBelow(driverPid);
}

function cpuSnapshot(processes) {
  return new Map(processes.map((p) => [p.pid, { name: p.name, total: processCpu(p.pid), threads: threadCpu(p.pid) }]));
}

const isWebProcess = (name) => name.startsWith("WebKitWebProces");
const isProgram = (name) => name.startsWith("corvane");

// CPU used between two snapshots, per group, with the busiest threads of the web process.
function cpuBetween(before, after, programPid) {
  const used = { main: 0, programOther: 0, web: 0, otherProcesses: 0, webThreads: new Map(), programThreads: new Map() };
  for (const [pid, end] of after) {
    const start = before.get(pid) ?? { total: 0, threads: new Map() };
    const total = end.total - start.total;
    if (pid === programPid) {
      const main = (end.threads.get(pid)?.cpu ?? 0) - (start.threads.get(pid)?.cpu ?? 0);
      used.main += main;
      used.programOther += total - main;
      for (const [tid, thread] of end.threads) {
        if (tid === pid) continue;
        const spent = thread.cpu - (start.threads.get(tid)?.cpu ?? 0);
        used.programThreads.set(thread.name, (used.programThreads.get(thread.name) ?? 0) + spent);
      }
    } else if (isWebProcess(end.name)) {
      used.web += total;
      for (const [tid, thread] of end.threads) {
        const spent = thread.cpu - (start.threads.get(tid)?.cpu ?? 0);
        const name = tid === pid ? "main" : thread.name;
        used.webThreads.set(name, (used.webThreads.get(name) ?? 0) + spent);
      }
    } else {
      used.otherProcesses += total;
    }
  }
  return used;
}

// --- the command-line scanner --------------------------------------------------------------------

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

// --- the page side -----------------------------------------------------------------------------

// Installed before the click, beside the harness's probes (which count the events that reach
// the page and keep the final summary): notes the time of the completed view and of the results
// shown.
function installStopwatch() {
  const watch = { t0: null, partial: null, completed: null, results: null };
  const probe = window.__e2e;
  const filesTile = () =>
    [...document.querySelectorAll(".metrics-band .metric")].find((t) => t.querySelector("span")?.textContent.trim() === "Files");
  const check = () => {
    if (watch.t0 === null) return;
    const now = performance.now();
    // The first rows of the tree walked so far, shown while the walk still runs.
    if (watch.partial === null && watch.completed === null && !probe.summary && document.querySelector(".virtual-table .file-row"))
      watch.partial = now;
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

function partialMedian(rounds) {
  const shown = rounds.map((r) => r.partial).filter((t) => t !== null);
  return shown.length === 0 ? "none shown before the results" : `${median(shown).toFixed(2)} s (${shown.length} of ${rounds.length} rounds)`;
}

// --- one round ---------------------------------------------------------------------------------

async function round(root, withTimeline) {
  const world = new World();
  world.seedSettings({ recentRoots: [root] });
  const app = await App.launch(world);
  try {
    const driverPid = app.session.driverProcess.pid;
    await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
    await app.js(installStopwatch);
    // The page's clock against this one, to place the results' moment among the samples.
    const asked = performance.now();
    const pageNow = await app.js(() => performance.now());
    const pageOffset = (asked + performance.now()) / 2 - pageNow;
    // Idle: the page is up and has answered its start-up calls; let it settle before measuring.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const before = appProcesses(driverPid);
    const program = before.find((p) => isProgram(p.name));
    const idle = before.map((p) => ({ ...p, ...rollupOf(p.pid) }));

    let peakSum = 0;
    let peakPss = 0;
    let peakProgram = 0;
    let tick = 0;
    const lastCpu = new Map();
    // { at, cpu (all processes), main (the program's main thread), program (all its threads), web }
    const history = [];
    const sampler = setInterval(() => {
      const processes = appProcesses(driverPid);
      peakSum = Math.max(peakSum, processes.reduce((sum, p) => sum + p.rss, 0));
      if (tick++ % PSS_EVERY === 0) peakPss = Math.max(peakPss, processes.reduce((sum, p) => sum + rollupOf(p.pid).pss, 0));
      const own = processes.find((p) => p.pid === program.pid);
      if (own) peakProgram = Math.max(peakProgram, own.rss);
      for (const p of processes) lastCpu.set(p.pid, processCpu(p.pid) || lastCpu.get(p.pid) || 0);
      const main = threadCpu(program.pid).get(program.pid)?.cpu ?? 0;
      const web = processes.filter((p) => isWebProcess(p.name)).reduce((sum, p) => sum + (lastCpu.get(p.pid) ?? 0), 0);
      history.push({ at: performance.now(), cpu: [...lastCpu.values()].reduce((a, b) => a + b, 0), main, program: lastCpu.get(program.pid) ?? 0, web });
    }, SAMPLE_MS);

    const cpuStart = cpuSnapshot(before);
    if (!(await app.js(clickRoot, root))) throw new Error("the seeded root is not in the sidebar");
    // Every second until the results show: the events the page has received so far and the
    // program's resident size, to see whether delivery keeps up with the walk.
    const timeline = [];
    const clicked = Date.now();
    let watch = null;
    while (watch === null) {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const state = await app.js(() => ({
        events: window.__e2e.events,
        done: window.__bench.results !== null ? { ...window.__bench, lastEvent: window.__e2e.lastEventAt, summary: window.__e2e.summary } : null,
      }));
      if (withTimeline) {
        const cpu = cpuBetween(cpuStart, cpuSnapshot(appProcesses(driverPid)), program.pid);
        timeline.push(
          `${((Date.now() - clicked) / 1000).toFixed(0)} s: ${state.events} events, program ${mib(statusOf(program.pid)?.rss ?? 0)}; ` +
            `CPU so far: program main ${cpu.main.toFixed(2)} s, walk ${cpu.programOther.toFixed(2)} s, ` +
            `web process ${cpu.web.toFixed(2)} s (main ${(cpu.webThreads.get("main") ?? 0).toFixed(2)} s)`,
        );
      }
      watch = state.done;
      if (Date.now() - clicked > 600000) throw new Error("the results did not show within ten minutes");
    }
    const cpuEnd = cpuSnapshot(appProcesses(driverPid));
    const counted = await app.js(() => window.__e2e.events);
    const resultsAt = watch.results + pageOffset;
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, resultsAt + QUIET_WATCH_MS - performance.now())));
    clearInterval(sampler);
    const quiet = quietAfter(history, resultsAt);
    const after = appProcesses(driverPid);
    const s = watch.summary;
    const entries = s.fileCount + s.directoryCount + s.symlinkCount - 1;
    return {
      entries,
      errors: s.errorCount,
      summary: s,
      counted,
      expected: entries + 2 + s.errorCount,
      completed: (watch.completed - watch.t0) / 1000,
      lastEvent: (watch.lastEvent - watch.t0) / 1000,
      results: (watch.results - watch.t0) / 1000,
      partial: watch.partial === null ? null : (watch.partial - watch.t0) / 1000,
      cpu: cpuBetween(cpuStart, cpuEnd, program.pid),
      idle,
      program,
      programAtClick: program.rss,
      peakProgram,
      peakSum,
      peakPss,
      quiet,
      after,
      timeline,
    };
  } finally {
    await app.screenshot("e2e-scan").catch(() => {});
    await app.close();
    await world.remove();
  }
}

// After `from`: the end of the last sample interval in which the processes used more than
// BUSY_SHARE of a core (0 when none did), the same for the drawing alone (the program's main
// thread and the web process, without the program's workers, which save the scan meanwhile),
// and the CPU used after `from` by each.
function quietAfter(history, from) {
  const after = history.filter((h) => h.at >= from);
  const before = history.filter((h) => h.at < from).at(-1) ?? after[0];
  const lastBusy = (pick) => {
    let busy = from;
    for (let i = 1; i < after.length; i++) {
      const share = (pick(after[i]) - pick(after[i - 1])) / ((after[i].at - after[i - 1].at) / 1000);
      if (share > BUSY_SHARE) busy = after[i].at;
    }
    return (busy - from) / 1000;
  };
  const last = after.at(-1) ?? before;
  const used = (pick) => pick(last) - pick(before);
  // The busy intervals, each with the share of a core the main thread, the workers and the web
  // process used in it.
  const busy = [];
  for (let i = 1; i < after.length; i++) {
    const seconds = (after[i].at - after[i - 1].at) / 1000;
    const share = (pick) => (pick(after[i]) - pick(after[i - 1])) / seconds;
    if (share((h) => h.cpu) > BUSY_SHARE)
      busy.push(
        `${((after[i].at - from) / 1000).toFixed(1)} s: main ${share((h) => h.main).toFixed(2)}, workers ${share((h) => h.program - h.main).toFixed(2)}, web ${share((h) => h.web).toFixed(2)}`,
      );
  }
  return {
    busy,
    seconds: lastBusy((h) => h.cpu),
    drawing: lastBusy((h) => h.main + h.web),
    cpu: used((h) => h.cpu),
    main: used((h) => h.main),
    workers: used((h) => h.program - h.main),
    web: used((h) => h.web),
  };
}

// --- the run -----------------------------------------------------------------------------------

const root = fs.realpathSync(tree);
console.log(`tree: ${root}; ${ROUNDS} rounds; load average at the start ${load()}`);
timeCli(); // warms the caches for both sides
const rounds = [];
for (let i = 1; i <= ROUNDS; i++) {
  const loadBefore = load();
  const cliBefore = timeCli();
  const r = await round(root, i === 1);
  const cliAfter = timeCli();
  r.cli = (cliBefore.seconds + cliAfter.seconds) / 2;
  r.cliPeak = Math.max(cliBefore.peak ?? 0, cliAfter.peak ?? 0);
  r.ratio = r.results / r.cli;
  rounds.push(r);
  const same = r.counted === r.expected;
  console.log(
    `round ${i}: results shown ${r.results.toFixed(2)} s, quiet ${r.quiet.seconds.toFixed(2)} s after them (drawing ${r.quiet.drawing.toFixed(2)} s), cli ${r.cli.toFixed(2)} s, ratio ${r.ratio.toFixed(2)}x; ` +
      `events ${r.counted} = entries + 2 + errors ${r.expected}${same ? " (equal)" : " (DIFFERENT)"}; load ${loadBefore}`,
  );
}

const first = rounds[0];
const millions = (r) => r.counted / 1e6;
const perMillion = (pick) => median(rounds.map((r) => pick(r.cpu) / millions(r)));
const webThreadNames = [...first.cpu.webThreads.entries()].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([name]) => name);
// The program's other threads by name (the walk's threads share the program's name).
const programThreadNames = [...first.cpu.programThreads.entries()].sort((a, b) => b[1] - a[1]).slice(0, 5).map(([name]) => name);
const report = [
  `entries: ${first.entries} (files ${first.summary.fileCount}, folders ${first.summary.directoryCount}, links ${first.summary.symlinkCount}), errors ${first.errors}`,
  `events received by the page = entries + 2 + errors in every round: ${rounds.every((r) => r.counted === r.expected) ? "yes" : "NO"}`,
  `click to completed view (median): ${median(rounds.map((r) => r.completed)).toFixed(2)} s`,
  `click to last event received (median): ${median(rounds.map((r) => r.lastEvent)).toFixed(2)} s`,
  `click to results shown (median): ${median(rounds.map((r) => r.results)).toFixed(2)} s`,
  `click to the first rows of the walk so far (median of the rounds that showed them): ${partialMedian(rounds)}`,
  `corvane-cli scan --json (median): ${median(rounds.map((r) => r.cli)).toFixed(2)} s, peak resident ${mib(first.cliPeak)}`,
  `results shown / cli, median of the rounds' ratios: ${median(rounds.map((r) => r.ratio)).toFixed(2)}x (target: at most 1.5x)`,
  "CPU seconds per million events (median of the rounds, click to results shown):",
  `  program main thread: ${perMillion((c) => c.main).toFixed(2)} s (target: at most 0.5 s)`,
  `  program other threads (walk, commands): ${perMillion((c) => c.programOther).toFixed(2)} s`,
  ...programThreadNames.map((name) => `    threads named ${name}: ${perMillion((c) => c.programThreads.get(name) ?? 0).toFixed(2)} s`),
  `  web process: ${perMillion((c) => c.web).toFixed(2)} s (target: at most 1.5 s)`,
  ...webThreadNames.map((name) => `    thread ${name}: ${perMillion((c) => c.webThreads.get(name) ?? 0).toFixed(2)} s`),
  `  other WebKit processes: ${perMillion((c) => c.otherProcesses).toFixed(2)} s`,
  "memory idle before the first scan (resident / proportional):",
  ...first.idle.map((p) => `  ${p.name} (${p.pid}): ${mib(p.rss)} / ${mib(p.pss)}`),
  `  all: ${mib(first.idle.reduce((t, p) => t + p.rss, 0))} / ${mib(first.idle.reduce((t, p) => t + p.pss, 0))}`,
  `application processes, peak of summed resident size (median; sampled every ${SAMPLE_MS} ms): ${mib(median(rounds.map((r) => r.peakSum)))}`,
  `application processes, peak of summed proportional size (median; sampled every ${SAMPLE_MS * PSS_EVERY} ms): ${mib(median(rounds.map((r) => r.peakPss)))}`,
  `quiet after the results show (median; the last 100 ms above ${BUSY_SHARE} of a core, watched ${QUIET_WATCH_MS / 1000} s): ${median(rounds.map((r) => r.quiet.seconds)).toFixed(2)} s (target: at most 0.5 s); ` +
    `the drawing alone (program main thread and web process): ${median(rounds.map((r) => r.quiet.drawing)).toFixed(2)} s`,
  `  CPU in the ${QUIET_WATCH_MS / 1000} s after the results (median): all processes ${median(rounds.map((r) => r.quiet.cpu)).toFixed(2)} s, program main thread ${median(rounds.map((r) => r.quiet.main)).toFixed(2)} s, ` +
    `its other threads (saving the scan) ${median(rounds.map((r) => r.quiet.workers)).toFixed(2)} s, web process ${median(rounds.map((r) => r.quiet.web)).toFixed(2)} s`,
  `program: resident ${mib(median(rounds.map((r) => r.programAtClick)))} at the click, peak ${mib(median(rounds.map((r) => r.peakProgram)))} ` +
    `(growth ${mib(median(rounds.map((r) => r.peakProgram - r.programAtClick)))}; the command line's whole peak, tree included: ${mib(first.cliPeak)})`,
  "processes at the end of the first round (resident, peak):",
  ...first.after.map((p) => `  ${p.name} (${p.pid}): ${mib(p.rss)}, ${mib(p.hwm)}`),
  `load average at the end ${load()}`,
  "busy 100 ms intervals after the results of the first round (share of a core):",
  ...first.quiet.busy.map((line) => `  ${line}`),
  "timeline of the first round (from the click):",
  ...first.timeline.map((line) => `  ${line}`),
];
console.log(report.join("\n"));
