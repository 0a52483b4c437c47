// Ten scans of one tree in the real application, each started when the last one's results show,
// with the program's resident size after each (the page releases the scan it replaces, so the
// size should stay near the first); then a refresh of one folder, timed from the click on its
// Refresh to the new results shown. Run it through bench/e2e-memory.sh.
import fs from "node:fs";
import path from "node:path";
import { App } from "../tests/e2e/lib/app.mjs";
import { World } from "../tests/e2e/lib/world.mjs";

const [tree, folder] = process.argv.slice(2);
if (!tree || !folder) {
  console.error("usage: node bench/e2e-memory.mjs TREE FOLDER (with CORVANE_AUTOMATION_BINARY set)");
  process.exit(2);
}
const SCANS = 10;

function childrenOf(pid) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

function residentOf(pid) {
  const text = fs.readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/^VmRSS:\s+(\d+) kB/m.exec(text)?.[1] ?? 0) * 1024;
}

function nameOf(pid) {
  try {
    return /^Name:\s+(.*)$/m.exec(fs.readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? "";
  } catch {
    return "";
  }
}

// Entries below a folder, as a walk counts them: links are not followed (the tree has links to
// folders above them, which a recursive listing that follows them never finishes).
function countEntries(folder) {
  let count = 0;
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    count += 1;
    if (entry.isDirectory()) count += countEntries(path.join(folder, entry.name));
  }
  return count;
}

const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
const settleMs = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Marks when the page shows a finished scan's results again after `since`.
function resultsShownAfter(since) {
  const progress = document.querySelector(".scan-progress");
  const files = [...document.querySelectorAll(".metrics-band .metric")].find((t) => t.querySelector("span")?.textContent.trim() === "Files");
  const shown = !progress && files?.querySelector("strong")?.textContent.trim() !== "0" && document.querySelector(".virtual-table .file-row");
  return shown && window.__e2e.lastEventAt !== null && window.__e2e.lastEventAt > since;
}

const root = fs.realpathSync(tree);
const target = path.join(root, folder);
const world = new World();
world.seedSettings({ recentRoots: [root] });
const app = await App.launch(world);
// Each line is printed as soon as it is known, so a run that stops early still shows how far it got.
const lines = { push: (line) => console.log(line) };
lines.push(`tree: ${root}`);
try {
  const driver = app.session.driverProcess.pid;
  await app.waitFor(() => document.querySelector(".shortcut-row") !== null, "the seeded root");
  const program = childrenOf(driver).find((pid) => nameOf(pid).startsWith("corvane"));
  if (!program) throw new Error("the application's process was not found");
  lines.push(`program resident before the first scan: ${mib(residentOf(program))}`);

  const sizes = [];
  for (let scan = 1; scan <= SCANS; scan++) {
    const since = await app.js(() => performance.now());
    await app.clickShortcut("Recent", root);
    await app.waitFor(resultsShownAfter, `the results of scan ${scan}`, 600000, since);
    await settleMs(2000); // lets the release of the scan it replaced finish
    sizes.push(residentOf(program));
    lines.push(`after scan ${scan}: ${mib(sizes.at(-1))} (${(sizes.at(-1) / sizes[0]).toFixed(2)}x the first)`);
  }
  lines.push(`largest after a scan / after the first: ${(Math.max(...sizes) / sizes[0]).toFixed(2)}x (target: at most 1.2x)`);

  // The refresh of one folder: open its ancestors, then click its row's Refresh.
  const parts = folder.split("/");
  for (const name of parts.slice(0, -1)) {
    await app.clickRow(name, "disclosure");
    await app.waitFor((wanted) => [...document.querySelectorAll(".virtual-table .file-row .truncate")].some((n) => n.textContent.trim() === wanted), `the rows below ${name}`, 30000, parts[parts.indexOf(name) + 1]);
  }
  const entries = countEntries(target);
  // The page releases the refreshed scan in the same turn as it puts the new results on screen.
  const releases = () => window.__e2e.calls.filter((c) => c.command === "release_scan").length;
  const released = await app.js(releases);
  const before = await app.js(() => performance.now());
  await app.clickRow(parts.at(-1), "Refresh");
  await app.waitFor(
    (count) => !document.querySelector(".scan-progress") && window.__e2e.calls.filter((c) => c.command === "release_scan").length > count,
    "the refreshed results",
    120000,
    released,
  );
  const after = await app.js(() => performance.now());
  lines.push(`refresh of ${folder} (${entries} entries below it): click to results shown ${((after - before) / 1000).toFixed(3)} s`);
  lines.push(`program resident after the refresh: ${mib(residentOf(program))}`);
} finally {
  await app.screenshot("e2e-memory").catch(() => {});
  await app.close();
  await world.remove();
}
