#!/usr/bin/env python3
"""Times moving many files of one folder to the trash and getting the totals back, through
`corvane-cli serve`, as the page does it: `trash_items`, then `refresh_folder` of the folder that
held them until its walk has ended, then the queries the page makes to show the new totals. Then
the same for Undo: `restore_items` and the folder walked again.

usage: trash-items.py CORVANE_CLI TREE [--count 1000] [--rounds 3]

TREE is scanned once; the folder is the first one (breadth first) with at least COUNT files of
its own. Each round moves COUNT of its files to the trash and puts them back, so the tree is as it
was after every round. The trash is a temporary data home beside TREE (same file system), removed
at the end. Prints each round and the median, with the load average before and after.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


class Serve:
    def __init__(self, cli, env):
        self.process = subprocess.Popen([cli, "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.reader = self.process.stdout
        self.next_id = 0
        self.finished = set()

    def _read(self):
        message = json.loads(self.reader.readline())
        if "channel" in message and message["message"]["type"] in ("completed", "cancelled", "failed"):
            self.finished.add(message["channel"])
        return message

    def call(self, command, args):
        self.next_id += 1
        self.process.stdin.write((json.dumps({"id": self.next_id, "cmd": command, "args": args}) + "\n").encode())
        self.process.stdin.flush()
        while True:
            message = self._read()
            if message.get("id") == self.next_id:
                if "ok" not in message:
                    raise SystemExit(f"{command}: {message}")
                return message["ok"]

    def wait_for_end(self, channel):
        while channel not in self.finished:
            self._read()

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)


def wide_folder(tree, count):
    queue = [tree]
    while queue:
        folder = queue.pop(0)
        files = []
        with os.scandir(folder) as entries:
            for entry in entries:
                if entry.is_dir(follow_symlinks=False):
                    queue.append(entry.path)
                elif entry.is_file(follow_symlinks=False):
                    files.append(entry.name)
        if len(files) >= count:
            return folder
    raise SystemExit(f"no folder of {tree} holds {count} files")


def children(serve, scan_id, node_id):
    items, offset = [], 0
    while True:
        page = serve.call("get_children", {"scan_id": scan_id, "node_id": node_id, "sort": ["name", "asc"], "offset": offset, "limit": 1000})
        items += page["items"]
        offset += len(page["items"])
        if offset >= page["total"] or not page["items"]:
            return items


def node_of(serve, scan_id, tree, path):
    """The node id of `path` in the scan, found folder by folder from the root."""
    node_id, here = 0, tree
    for part in os.path.relpath(path, tree).split(os.sep):
        here = os.path.join(here, part)
        node_id = next(item["id"] for item in children(serve, scan_id, node_id) if item["path"] == here)
    return node_id


def results_shown(serve, scan_id):
    """What the page asks for to show a scan's totals."""
    summary = serve.call("get_scan_summary", {"scan_id": scan_id})
    serve.call("get_children", {"scan_id": scan_id, "sort": ["logicalBytes", "desc"], "offset": 0, "limit": 1000})
    serve.call("get_top_items", {"scan_id": scan_id, "kind": "files", "limit": 10})
    serve.call("get_top_items", {"scan_id": scan_id, "kind": "directories", "limit": 10})
    serve.call("get_extension_breakdown", {"scan_id": scan_id, "limit": 10})
    return summary["summary"]


def refreshed(serve, scan_id, folder_id, channel):
    new_id = serve.call("refresh_folder", {"scan_id": scan_id, "node_id": folder_id, "progress_channel": channel})["scanId"]
    serve.wait_for_end(channel)
    serve.call("release_scan", {"scan_id": scan_id})
    return new_id


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("tree")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    tree = os.path.realpath(options.tree)
    folder = wide_folder(tree, options.count)
    data = tempfile.mkdtemp(prefix="corvane-bench-data-", dir=os.path.dirname(tree))
    env = dict(os.environ, XDG_DATA_HOME=data)
    load_before = os.getloadavg()
    serve = Serve(options.cli, env)
    try:
        started = time.perf_counter()
        scan_id = serve.call("start_scan", {"root": tree, "options": [True, False, False, True], "progress_channel": "scan"})["scanId"]
        serve.wait_for_end("scan")
        before = results_shown(serve, scan_id)
        print(f"tree {tree}: {before['fileCount']:,} files, scanned in {time.perf_counter() - started:.2f} s")
        print(f"folder {folder}, {options.count} of its files per round")
        trash_times, restore_times = [], []
        for round_number in range(options.rounds):
            folder_id = node_of(serve, scan_id, tree, folder)
            files = [item for item in children(serve, scan_id, folder_id) if item["kind"] == "file"][: options.count]
            items = [{"node_id": item["id"], "expected_path": item["path"]} for item in files]

            t0 = time.perf_counter()
            answer = serve.call("trash_items", {"scan_id": scan_id, "items": items})
            t1 = time.perf_counter()
            scan_id = refreshed(serve, scan_id, folder_id, f"trash-{round_number}")
            after = results_shown(serve, scan_id)
            t2 = time.perf_counter()
            ids = [result["ok"]["trashId"] for result in answer["results"] if "ok" in result]
            if len(ids) != len(items) or after["fileCount"] != before["fileCount"] - len(items):
                raise SystemExit(f"round {round_number}: {len(ids)} moved, {after['fileCount']} files shown")

            folder_id = node_of(serve, scan_id, tree, folder)  # the page has it loaded already
            t3 = time.perf_counter()
            restored = serve.call("restore_items", {"trash_ids": ids})
            t4 = time.perf_counter()
            scan_id = refreshed(serve, scan_id, folder_id, f"restore-{round_number}")
            back = results_shown(serve, scan_id)
            t5 = time.perf_counter()
            if any("ok" not in result for result in restored["results"]) or back["fileCount"] != before["fileCount"]:
                raise SystemExit(f"round {round_number}: not everything came back ({back['fileCount']} files shown)")
            trash_times.append(t2 - t0)
            restore_times.append(t5 - t3)
            print(f"round {round_number + 1}: trash_items {t1 - t0:.3f} s + walk and totals {t2 - t1:.3f} s = {t2 - t0:.3f} s; "
                  f"restore_items {t4 - t3:.3f} s + walk and totals {t5 - t4:.3f} s = {t5 - t3:.3f} s")
        print(f"median: move to the trash until the totals are back {statistics.median(trash_times):.3f} s, "
              f"undo until the totals are back {statistics.median(restore_times):.3f} s")
    finally:
        serve.close()
        shutil.rmtree(data, ignore_errors=True)
        load_after = os.getloadavg()
        print(f"load average before {load_before[0]:.2f}, after {load_after[0]:.2f}")


if __name__ == "__main__":
    sys.exit(main())
