#!/usr/bin/env python3
"""Browsing a scan while it runs, through `corvane-cli serve`: how soon the first partial answer
comes, how long the page's queries take during the walk, and the program's peak memory.

    browse-during-scan.py CORVANE_CLI TREE [--rounds N] [--baseline OTHER_CLI]

Each round starts serve, sends start_scan for TREE and then, until the final event, asks once a
second (as the page refreshes its views; every 50 ms until the first answer) get_children of the
root, get_top_items and get_treemap of the root, timing each answer; then
scans once more without asking anything, for the time the queries cost the scan (with
--baseline, that scan is OTHER_CLI's: a build from before snapshots, say). Prints
per round: the seconds from start_scan's answer to the first answer from a snapshot, to the
final event, the queries' latencies during the walk (median, 95th percentile, largest), the
root's totals at each answer, and serve's peak resident size (VmHWM) with the load average;
then the medians over the rounds.
"""
import argparse
import json
import os
import statistics
import subprocess
import queue
import tempfile
import threading
import time

FINAL = ("completed", "cancelled", "failed")
PERIOD = 1.0  # seconds between two rounds of queries, as the page refreshes its views
QUERIES = [
    ("get_children", {"sort": ["logicalBytes", "desc"], "offset": 0, "limit": 200}),
    ("get_top_items", {"kind": "files", "limit": 100}),
    ("get_treemap", {"width": 1200, "height": 800, "measure": "logicalBytes"}),
]


class Serve:
    """One serve process; a thread reads its output, so events never wait for the asker."""

    def __init__(self, cli, env):
        self.process = subprocess.Popen([cli, "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
        self.next_id = 0
        self.final = None
        self.finished = threading.Event()
        self.answers = queue.Queue()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            if line.startswith(b'{"channel"'):
                # Progress events are only read past: parsing a million of them would be the bench.
                if b'"type":"progress"' not in line[:64]:
                    message = json.loads(line)["message"]
                    if message["type"] in FINAL:
                        self.final = message
                        self.finished.set()
            else:
                self.answers.put(json.loads(line))

    def call(self, command, args):
        self.next_id += 1
        self.process.stdin.write(json.dumps({"id": self.next_id, "cmd": command, "args": args}).encode() + b"\n")
        self.process.stdin.flush()
        while True:
            answer = self.answers.get()
            if answer.get("id") == self.next_id:
                return answer

    def peak_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=120)


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))] if ordered else float("nan")


def plain_round(cli, tree, env):
    """The seconds from start_scan's answer to the final event when nothing is asked meanwhile."""
    serve = Serve(cli, env)
    serve.call("start_scan", {"root": tree, "options": [True, False, False, True], "progress_channel": "c"})
    began = time.monotonic()
    serve.finished.wait()
    done = time.monotonic() - began
    serve.close()
    return done


def one_round(cli, tree, env):
    serve = Serve(cli, env)
    scan_id = serve.call("start_scan", {"root": tree, "options": [True, False, False, True], "progress_channel": "c"})["ok"]["scanId"]
    began = time.monotonic()
    first = None
    latencies = {name: [] for name, _ in QUERIES}
    files_seen = []
    while serve.final is None:
        tick = time.monotonic()
        for name, args in QUERIES:
            asked = time.monotonic()
            answer = serve.call(name, dict(args, scan_id=scan_id))
            took = time.monotonic() - asked
            if serve.final is not None:
                break  # may have come from the finished tree
            if "ok" not in answer:
                break  # scanNotReady: no snapshot yet
            if first is None:
                first = asked + took - began
            latencies[name].append(took)
            if name == "get_children":
                root = serve.call("get_node_path", {"scan_id": scan_id, "node_id": 0})
                if "ok" in root:
                    files_seen.append(root["ok"][-1]["fileCount"])
        # As the page does: the views asked again about once a second, sooner before the first.
        serve.finished.wait(max(0.0, tick + (PERIOD if first is not None else 0.05) - time.monotonic()))
    done = time.monotonic() - began
    peak = serve.peak_kib()
    serve.close()
    return {"first": first, "done": done, "latencies": latencies, "files": files_seen, "peak_mib": peak / 1024,
            "final_files": serve.final["summary"]["fileCount"]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cli")
    ap.add_argument("tree")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--baseline", help="the program whose scan without queries is timed")
    a = ap.parse_args()
    rounds = []
    with tempfile.TemporaryDirectory() as cache:
        env = dict(os.environ, XDG_CACHE_HOME=cache)  # saved scans go to a folder of their own
        for r in range(a.rounds):
            load = os.getloadavg()
            result = one_round(a.cli, os.path.realpath(a.tree), env)
            result["plain"] = plain_round(a.baseline or a.cli, os.path.realpath(a.tree), env)
            rounds.append(result)
            lat = " ".join(
                f"{name} {statistics.median(v) * 1000:.0f}/{percentile(v, 0.95) * 1000:.0f}/{max(v) * 1000:.0f} ms (n={len(v)})"
                if v else f"{name} -" for name, v in result["latencies"].items())
            first = f"{result['first']:.2f}" if result["first"] is not None else "-"
            print(f"round {r + 1}: load {load[0]:.2f}; first partial answer {first} s, final event {result['done']:.2f} s "
                  f"(without queries {result['plain']:.2f} s); "
                  f"median/p95/max {lat}; peak {result['peak_mib']:.0f} MiB; root files seen "
                  f"{result['files'][:3]}…{result['files'][-2:]} of {result['final_files']}")
    firsts = [r["first"] for r in rounds if r["first"] is not None]
    all_lat = {name: [t for r in rounds for t in r["latencies"][name]] for name, _ in QUERIES}
    print(f"medians over {len(rounds)} rounds: first partial answer {statistics.median(firsts) if firsts else float('nan'):.2f} s, "
          f"final event {statistics.median(r['done'] for r in rounds):.2f} s "
          f"(without queries {statistics.median(r['plain'] for r in rounds):.2f} s), peak {statistics.median(r['peak_mib'] for r in rounds):.0f} MiB; "
          + "; ".join(f"{name} median {statistics.median(v) * 1000:.0f} ms max {max(v) * 1000:.0f} ms" for name, v in all_lat.items() if v))


if __name__ == "__main__":
    main()
