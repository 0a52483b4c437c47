#!/usr/bin/env python3
"""Measures how fast a scan's events reach the page in the real application, and its memory.

Starts `corvane-automation` through WebKitWebDriver on a virtual display, starts a scan of ROOT
from the page through the bridge, counts every event the page's channel handler receives
(checking their order), and samples the memory of the application and its web process.

    scan_stream.py <corvane-automation> <root>
    (run it under xvfb-run -a dbus-run-session -- …, as run-scan-stream.sh does)
"""
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
from webdriver import Session, process_children  # noqa: E402

SCRIPT = r"""
const [root, done] = [arguments[0], arguments[arguments.length - 1]];
const bridge = window.__CORVANE__;
if (!bridge) { done({ error: "no bridge object" }); return; }
let count = 0, outOfOrder = 0, nextEntry = 1, errors = 0, firstAt = null;
const began = performance.now();
const channel = bridge.createChannel((message) => {
  count += 1;
  if (firstAt === null) firstAt = performance.now();
  if (message.type === "progress") {
    if (message.entriesScanned !== nextEntry) outOfOrder += 1;
    nextEntry = message.entriesScanned + 1;
  } else if (message.type === "error") {
    errors += 1;
  } else if (message.type === "completed" || message.type === "cancelled") {
    done({ count, outOfOrder, errors, type: message.type, summary: message.summary,
           ms: performance.now() - began, firstMs: firstAt - began });
  }
});
const options = { includeHidden: true, stayOnFilesystem: false, followSymlinks: false, computeAllocated: true };
bridge.invoke("start_scan", { root, options, progress_channel: channel })
  .catch((failure) => done({ error: failure }));
"""


def memory_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def command_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def parent_of(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[1])


def main():
    app, root = sys.argv[1], sys.argv[2]
    with Session(app) as session:
        # The application is the driver's child; its web process sits somewhere below it.
        below = process_children(session.driver.pid)
        app_pids = [p for p in below if parent_of(p) == session.driver.pid]
        web_pids = [p for p in below if command_of(p).startswith("WebKitWebProces")]

        samples = []
        stop = threading.Event()

        def sample():
            while not stop.is_set():
                samples.append((sum(memory_kib(p, "VmRSS") for p in app_pids),
                                sum(memory_kib(p, "VmRSS") for p in web_pids)))
                time.sleep(0.25)

        sampler = threading.Thread(target=sample)
        sampler.start()
        started = time.monotonic()
        result = session.execute_async(SCRIPT, root)
        elapsed = time.monotonic() - started
        stop.set()
        sampler.join()
        hwm_app = sum(memory_kib(p, "VmHWM") for p in app_pids)
        hwm_web = sum(memory_kib(p, "VmHWM") for p in web_pids)

    if "error" in result:
        print("scan failed:", result["error"])
        return 1
    seconds = result["ms"] / 1000
    app_rss = [s[0] for s in samples if s[0]]
    web_rss = [s[1] for s in samples if s[1]]
    summary = result.get("summary") or {}
    print(f"root: {root}")
    print(f"events received by the page: {result['count']} ({result['type']}; "
          f"{summary.get('fileCount', '?')} files, {summary.get('directoryCount', '?')} folders, "
          f"{summary.get('symlinkCount', '?')} links, {result['errors']} errors), out of order: {result['outOfOrder']}")
    print(f"scan start to final event: {seconds:.2f} s, {result['count'] / seconds:,.0f} events/s at the page "
          f"(round trip seen by the client {elapsed:.2f} s)")
    print(f"application RSS during the scan: min {min(app_rss) / 1024:.0f} MiB, max {max(app_rss) / 1024:.0f} MiB;"
          f" peak (VmHWM) {hwm_app / 1024:.0f} MiB")
    print(f"web process RSS during the scan: min {min(web_rss) / 1024:.0f} MiB, max {max(web_rss) / 1024:.0f} MiB;"
          f" peak (VmHWM) {hwm_web / 1024:.0f} MiB")
    step = max(1, len(samples) // 12)
    print("application RSS over the scan (MiB):", " ".join(f"{s[0] // 1024}" for s in samples[::step]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
