#!/usr/bin/env python3
"""Closing the window while a scan runs ends the application at once with status 0.

The page's channel handler is made slow, so the scan worker is held back by the full channel
queue when the window is closed, as the close button of a window manager would close it.

    close_during_scan.py <corvane-automation> <close_window helper>   (inside a virtual display)
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Session  # noqa: E402

START_SLOW_SCAN = r"""
const [root, done] = [arguments[0], arguments[arguments.length - 1]];
window.received = 0;
const channel = window.__CORVANE__.createChannel(() => {
  window.received += 1;
  const until = performance.now() + 0.5;
  while (performance.now() < until) {}
});
const options = { includeHidden: true, stayOnFilesystem: false, followSymlinks: false, computeAllocated: true };
window.__CORVANE__.invoke("start_scan", { root, options, progress_channel: channel })
  .then((started) => done(started), (failure) => done({ failure }));
"""


def make_tree(root, folders=40, files=500):
    for f in range(folders):
        folder = os.path.join(root, f"folder-{f:02}")
        os.mkdir(folder)
        for i in range(files):
            open(os.path.join(folder, f"file-{i:04}.txt"), "w").close()


def main():
    app, close_window = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        os.mkdir(tree)
        make_tree(tree)
        status_file = os.path.join(work, "status")
        # WebDriver starts this wrapper, which keeps the application's exit status.
        wrapper = os.path.join(work, "corvane-wrapper")
        with open(wrapper, "w") as script:
            script.write(f"#!/bin/sh\n'{os.path.abspath(app)}'\necho $? > '{status_file}'\n")
        os.chmod(wrapper, 0o755)

        with Session(wrapper) as session:
            started = session.execute_async(START_SLOW_SCAN, tree)
            if "scanId" not in started:
                print("FAIL: the scan did not start:", started)
                return 1
            time.sleep(2)
            received = session.execute("return window.received;")
            window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Corvane$"],
                                    capture_output=True, text=True).stdout.split()
            if not window:
                print("FAIL: no visible window titled Corvane")
                return 1
            subprocess.run([close_window, window[0]], check=True)
            closed_at = time.monotonic()
            for _ in range(100):
                if os.path.exists(status_file) and open(status_file).read().strip():
                    break
                time.sleep(0.1)
            else:
                print("FAIL: the application still runs 10 s after its window was closed")
                return 1
            print(f"ended {time.monotonic() - closed_at:.1f} s after the close request")
        code = open(status_file).read().strip()
        if code != "0":
            print(f"FAIL: exit status {code} after closing the window during a scan")
            return 1
        if not 0 < received < 20_000:
            print(f"FAIL: the scan was not running when the window closed ({received} events seen)")
            return 1
        print(f"closed during a scan after {received} of 20042 events; exit status 0")
        return 0


if __name__ == "__main__":
    sys.exit(main())
