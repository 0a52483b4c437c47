// Processes, threads, CPU time and memory read from /proc, for the benchmarks that run whole
// desktop programs.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";

const TICKS = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim()) || 100;

function readText(file) {
  try {
    return fs.readFileSync(file, "utf8");
  } catch {
    return null; // gone meanwhile
  }
}

// The fields of a stat line after the command name (which may hold spaces).
function statFields(text) {
  return text.slice(text.lastIndexOf(")") + 2).split(" ");
}

function parentsOf() {
  const parents = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = readText(`/proc/${entry}/stat`);
    if (stat) parents.set(Number(entry), Number(statFields(stat)[1]));
  }
  return parents;
}

// Every process below `root`, at any depth.
export function descendants(root) {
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

// Name, resident size and its peak (bytes), or null when the process is gone.
export function statusOf(pid) {
  const text = readText(`/proc/${pid}/status`);
  if (!text) return null;
  const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
  return { name: /^Name:\s+(.*)$/m.exec(text)?.[1] ?? "?", rss: kib("VmRSS") * 1024, hwm: kib("VmHWM") * 1024 };
}

// Resident and proportional set size (bytes).
export function rollupOf(pid) {
  const text = readText(`/proc/${pid}/smaps_rollup`);
  const kib = (key) => Number(new RegExp(`^${key}:\\s+(\\d+) kB`, "m").exec(text ?? "")?.[1] ?? 0) * 1024;
  return { rss: kib("Rss"), pss: kib("Pss") };
}

// CPU seconds (user + system) of a whole process, its exited threads included.
export function processCpu(pid) {
  const stat = readText(`/proc/${pid}/stat`);
  if (!stat) return 0;
  const f = statFields(stat);
  return (Number(f[11]) + Number(f[12])) / TICKS;
}

// CPU seconds of each live thread of a process: tid -> { name, cpu }.
export function threadCpu(pid) {
  const threads = new Map();
  let tids = [];
  try {
    tids = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return threads;
  }
  for (const tid of tids) {
    const stat = readText(`/proc/${pid}/task/${tid}/stat`);
    if (!stat) continue;
    const f = statFields(stat);
    const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
    threads.set(Number(tid), { name, cpu: (Number(f[11]) + Number(f[12])) / TICKS });
  }
  return threads;
}

// The live processes below `root` with their names and sizes.
export function processesBelow(root) {
  return descendants(root)
    .map((pid) => ({ pid, ...statusOf(pid) }))
    .filter((p) => p.name && p.name !== "?");
}

export const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

export const loadAverage = () => os.loadavg().map((v) => v.toFixed(1)).join(" ");

// Follows a group of processes until it goes quiet: samples every `sampleMs` the CPU time and
// the summed resident size of what `list()` names (the summed proportional size every
// `pssEveryMs`, as reading it walks each process's page tables), and ends when the group used
// less than `quietShare` of one core over the last `quietMs` (or when it has no process left).
// The CPU of a process that ended is kept at its last reading. Answers the seconds from `since`
// to the start of the quiet stretch, the CPU seconds used until then, the peaks of the summed
// resident and proportional sizes, and the start of the first second in which the group used
// less than `firstQuietShare` of a core (a peer that does not say when its scan ended has shown
// its results by then).
export async function untilQuiet(
  list,
  { since = performance.now(), sampleMs = 100, pssEveryMs = 300, quietMs = 2000, quietShare = 0.03, firstQuietShare = 0.1, timeoutMs = 600000 } = {},
) {
  const lastCpu = new Map();
  const history = []; // { at, cpu }
  let peak = 0;
  let peakPss = 0;
  let pssAt = -Infinity;
  let firstQuiet = null;
  for (;;) {
    const processes = list();
    for (const p of processes) lastCpu.set(p.pid, processCpu(p.pid) || lastCpu.get(p.pid) || 0);
    const cpu = [...lastCpu.values()].reduce((a, b) => a + b, 0);
    const at = performance.now();
    peak = Math.max(peak, processes.reduce((sum, p) => sum + p.rss, 0));
    if (at - pssAt >= pssEveryMs) {
      pssAt = at;
      peakPss = Math.max(peakPss, processes.reduce((sum, p) => sum + rollupOf(p.pid).pss, 0));
    }
    history.push({ at, cpu });
    const secondStart = history.find((h) => h.at >= at - 1000);
    if (firstQuiet === null && at - history[0].at >= 1000 && cpu - secondStart.cpu < firstQuietShare) {
      firstQuiet = (secondStart.at - since) / 1000;
    }
    const windowStart = history.find((h) => h.at >= at - quietMs);
    const spanned = at - history[0].at >= quietMs;
    if (processes.length === 0 || (spanned && cpu - windowStart.cpu < (quietShare * quietMs) / 1000)) {
      const seconds = (windowStart.at - since) / 1000;
      return { seconds, cpu: windowStart.cpu - history[0].cpu, peak, peakPss, firstQuiet: firstQuiet ?? seconds, cpuTotal: cpu };
    }
    if (at - since > timeoutMs) throw new Error("did not go quiet within the time allowed");
    await new Promise((resolve) => setTimeout(resolve, sampleMs));
  }
}
