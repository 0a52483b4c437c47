#!/usr/bin/env python3
"""corvane-cli diff on a fixture where files grew, shrank, appeared and vanished.

The older tree is a folder the program walks; the newer one a scan file that lists the same
entries in another order, so no node id of one tree is that of the same entry in the other: the
figures must come from matching paths. Then the other way round, the usage errors, and a folder
with hard links against its own scan file.

    diff_cli_test.py <corvane-cli>
"""
import json
import os
import subprocess
import sys
import tempfile

CLI = sys.argv[1]


def write(path, size):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(b"x" * size)


def run(*args):
    return subprocess.run([CLI, "diff", *args], capture_output=True, text=True, check=False)


def check(condition, message, result=None):
    if not condition:
        detail = f"\n--- stdout:\n{result.stdout}\n--- stderr:\n{result.stderr}" if result else ""
        sys.exit(f"FAIL: {message}{detail}")


def entry(path, before, after):
    return {"path": path, "before": before, "after": after, "change": after - before}


with tempfile.TemporaryDirectory() as temp:
    old = os.path.join(temp, "old")
    # docs/{a 100, b 200, gone 50}, logs/old/{x 10, y 20}, same 7
    for path, size in [("docs/a", 100), ("docs/b", 200), ("docs/gone", 50), ("logs/old/x", 10),
                       ("logs/old/y", 20), ("same", 7)]:
        write(os.path.join(old, path), size)
    # The newer tree, listed in another order: a grew by 900, b shrank by 150, gone vanished,
    # new (30) appeared, logs/old vanished, logs/fresh/z (5) appeared.
    newer = [1, 2, {"progname": "test"},
             [{"name": "/somewhere/else"},
              {"name": "same", "asize": 7},
              [{"name": "logs"}, [{"name": "fresh"}, {"name": "z", "asize": 5}]],
              [{"name": "docs"}, {"name": "new", "asize": 30}, {"name": "b", "asize": 50}, {"name": "a", "asize": 1000}]]]
    new_file = os.path.join(temp, "new.json")
    with open(new_file, "w") as out:
        json.dump(newer, out)

    result = run(old, new_file, "--json")
    check(result.returncode == 0, "diff --json failed", result)
    check(json.loads(result.stdout) == {
        "summary": {"grewBytes": 935, "shrankBytes": 230, "added": 3, "removed": 4},
        "grew": [entry("docs/a", 100, 1000)],
        "shrank": [entry("docs/b", 200, 50)],
        "added": [entry("docs/new", 0, 30), entry("logs/fresh", 0, 5)],
        "removed": [entry("docs/gone", 50, 0), entry("logs/old", 30, 0)],
    }, "exact figures, old folder against new scan file", result)

    # The other way round: everything that grew has shrunk.
    result = run(new_file, old, "--json", "--top", "1")
    check(result.returncode == 0, "reverse diff failed", result)
    reverse = json.loads(result.stdout)
    check(reverse["summary"] == {"grewBytes": 230, "shrankBytes": 935, "added": 4, "removed": 3}, "reverse totals", result)
    check(reverse["grew"] == [entry("docs/b", 50, 200)] and reverse["removed"] == [entry("docs/new", 30, 0)],
          "reverse lists, one entry each", result)

    result = run(old, new_file)
    check(result.returncode == 0 and "Total:  387 B -> 1.1 KiB (+705 B)" in result.stdout, "text totals", result)
    check("+900 B  docs/a  (100 B -> 1000 B)" in result.stdout, "text growth line", result)

    for args, status, text in [((old,), 2, "give two trees"), ((old, new_file, "--top", "x"), 2, "--top"),
                               ((old, os.path.join(temp, "missing.json")), 1, "missing.json")]:
        result = run(*args)
        check(result.returncode == status and text in result.stderr, f"error for {args}", result)

    # A folder is walked as `scan` walks it: compared with its own scan file nothing changed, a new
    # path of a file already counted adds no bytes, and a folder named like a scan file is a folder.
    linked = os.path.join(temp, "site.json")
    write(os.path.join(linked, "big"), 1 << 20)
    os.link(os.path.join(linked, "big"), os.path.join(linked, "big-link"))
    saved = os.path.join(temp, "linked-scan.json")
    exported = subprocess.run([CLI, "scan", "--export", saved, linked], capture_output=True, text=True, check=False)
    check(exported.returncode == 0, "scan --export of the linked folder failed", exported)
    result = run(saved, linked)
    check(result.returncode == 0 and "Total:  1.0 MiB -> 1.0 MiB (0 B)" in result.stdout,
          "a folder against its own scan file", result)
    os.link(os.path.join(linked, "big"), os.path.join(linked, "another-link"))
    result = run(saved, linked, "--json")
    check(result.returncode == 0, "diff with a new link failed", result)
    check(json.loads(result.stdout)["summary"] == {"grewBytes": 0, "shrankBytes": 0, "added": 1, "removed": 0},
          "a new path of a counted file adds no bytes", result)
print("ok")
