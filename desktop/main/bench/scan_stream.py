#!/usr/bin/env python3
"""Measures how fast a scan's events reach the page in the real application, and its memory.

Starts `corvane-automation` through WebKitWebDriver on a virtual display, starts a scan of ROOT
from the page through the bridge, counts every event the page's channel handler receives
(checking their order), and samples the memory of the application and its web process.

    scan_stream.py <corvane-automation> <root>
    (run it under xvfb-run -a dbus-run-session -- …, as run-scan-stream.sh does)
"""
import json
import os
import socket
import subprocess
import sys
import threading
import time
import urllib.request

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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(base, method, path, body=None):
    data = json.dumps(body).encode() if body is not None else None
    req = urllib.request.Request(base + path, data=data, method=method,
                                 headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=900) as answer:
        return json.load(answer)["value"]


def descendants(pid):
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as stat:
                        if int(stat.read().rsplit(")", 1)[1].split()[1]) == parent:
                            found.append(int(entry))
                            frontier.append(int(entry))
                except OSError:
                    pass
    return found


def parent_of(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[1])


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


def main():
    app, root = sys.argv[1], sys.argv[2]
    port = free_port()
    driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    base = f"http://127.0.0.1:{port}"
    try:
        for _ in range(100):
            try:
                urllib.request.urlopen(base + "/status", timeout=1)
                break
            except OSError:
                time.sleep(0.1)
        session = request(base, "POST", "/session", {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": os.path.abspath(app), "args": []}}}})["sessionId"]
        request(base, "POST", f"/session/{session}/timeouts", {"script": 900_000})
        # The application is the driver's child; its web process sits somewhere below it.
        app_pids = [p for p in descendants(driver.pid) if parent_of(p) == driver.pid]
        web_pids = [p for p in descendants(driver.pid) if command_of(p).startswith("WebKitWebProces")]

        samples = []
        stop = threading.Event()

        def sample():
            while not stop.is_set():
                samples.append((time.monotonic(), sum(memory_kib(p, "VmRSS") for p in app_pids),
                                sum(memory_kib(p, "VmRSS") for p in web_pids)))
                time.sleep(0.25)

        sampler = threading.Thread(target=sample)
        sampler.start()
        started = time.monotonic()
        result = request(base, "POST", f"/session/{session}/execute/async", {"script": SCRIPT, "args": [root]})
        elapsed = time.monotonic() - started
        stop.set()
        sampler.join()
        hwm_app = sum(memory_kib(p, "VmHWM") for p in app_pids)
        hwm_web = sum(memory_kib(p, "VmHWM") for p in web_pids)
        request(base, "DELETE", f"/session/{session}")
    finally:
        driver.terminate()
        driver.wait()

    if "error" in result:
        print("scan failed:", result["error"])
        return 1
    seconds = result["ms"] / 1000
    app_rss = [s[1] for s in samples if s[1]]
    web_rss = [s[2] for s in samples if s[2]]
    summary = result.get("summary") or {}
    print(f"root: {root}")
    print(f"events received by the page: {result['count']} ({result['type']}; "
          f"{summary.get('fileCount', '?')} files, {summary.get('directoryCount', '?')} folders, "
          f"{result['errors']} errors), out of order: {result['outOfOrder']}")
    print(f"scan start to final event: {seconds:.2f} s, {result['count'] / seconds:,.0f} events/s at the page "
          f"(round trip seen by the client {elapsed:.2f} s)")
    print(f"application RSS during the scan: min {min(app_rss) / 1024:.0f} MiB, max {max(app_rss) / 1024:.0f} MiB;"
          f" peak (VmHWM) {hwm_app / 1024:.0f} MiB")
    print(f"web process RSS during the scan: min {min(web_rss) / 1024:.0f} MiB, max {max(web_rss) / 1024:.0f} MiB;"
          f" peak (VmHWM) {hwm_web / 1024:.0f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
