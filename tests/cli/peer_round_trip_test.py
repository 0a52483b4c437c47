#!/usr/bin/env python3
"""Scan files against another tool that reads and writes the same format.

usage: peer_round_trip_test.py CORVANE_CLI ncdu|gdu

Makes a small tree, then checks both directions: our export read by the peer gives our totals,
and the peer's export read with `scan --from` gives the totals of our own walk. Exits 77 (skipped)
when the peer is not installed.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile


def run(*command):
    result = subprocess.run(command, capture_output=True)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(command)} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return result.stdout


def make_tree(root):
    os.makedirs(os.path.join(root, "sub", "deeper"))
    os.makedirs(os.path.join(root, "empty"))
    files = {"a.txt": 3, "big.bin": 12345, "sub/deeper/c.gz": 2000, 'caf\u00e9 "q"': 10, "tab\tname": 1}
    for name, size in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(b"x" * size)
    with open(os.path.join(os.fsencode(root), b"bad\xff\xfename"), "wb") as f:
        f.write(b"y" * 7)
    os.link(os.path.join(root, "big.bin"), os.path.join(root, "sub", "hard"))  # counted once per path
    os.symlink("a.txt", os.path.join(root, "link"))


def summary(cli, *arguments):
    return json.loads(run(cli, "scan", "--json", "--top", "0", *arguments))["summary"]


def entries(path):
    """Every entry of a scan file as (path, asize, dsize), names kept as their bytes."""
    with open(path, "rb") as f:
        document = json.loads(f.read().decode("utf-8", "surrogateescape"))
    found = set()

    def visit(item, parent):
        info = item[0] if isinstance(item, list) else item
        here = parent + "/" + info["name"] if parent else "."
        found.add((here, info.get("asize", 0), info.get("dsize", 0)))
        if isinstance(item, list):
            for child in item[1:]:
                visit(child, here)

    visit(document[3], "")
    return found


def directory_allocated(root):
    total = 0
    for here, _, _ in os.walk(root):
        total += os.lstat(here).st_blocks * 512
    return total


def expect(label, got, wanted):
    if got != wanted:
        raise SystemExit(f"{label}: got {got!r}, wanted {wanted!r}")
    print(f"ok: {label}")


def check_ncdu(cli, root, work):
    ours = summary(cli, root)
    exported = os.path.join(work, "ours.json")
    run(cli, "scan", "--export", exported, root)
    # Read by ncdu and written again (with its extended fields, so the link's mode stays).
    again = os.path.join(work, "again.json")
    run("ncdu", "-0", "-e", "-f", exported, "-o", again)
    expect("ncdu's rewrite names the same entries with the same sizes", entries(again), entries(exported))
    expect("ncdu's rewrite of our export gives our totals", summary(cli, "--from", again) | {"root": root}, ours)
    # ncdu's own export of the tree, read by us.
    theirs = os.path.join(work, "theirs.json")
    run("ncdu", "-0", "-o", theirs, root)
    expect("ncdu's export gives the totals of our walk", summary(cli, "--from", theirs) | {"root": root}, ours)


def check_gdu(cli, root, work):
    ours = summary(cli, root)
    exported = os.path.join(work, "ours.json")
    run(cli, "scan", "--export", exported, root)
    usage = run("gdu", "-f", exported, "-n", "-p", "-s", "--no-prefix").split()[0]
    expect("gdu's disk usage of our export", int(usage), ours["totalAllocatedBytes"])
    apparent = run("gdu", "-f", exported, "-n", "-p", "-s", "-a", "--no-prefix").split()[0]
    # gdu gives every folder an apparent size of 4096 bytes of its own; our folders have none.
    expect("gdu's apparent size of our export", int(apparent), ours["totalLogicalBytes"] + 4096 * ours["directoryCount"])
    theirs = os.path.join(work, "theirs.json")
    run("gdu", "-n", "-p", "-o", theirs, root)
    got = summary(cli, "--from", theirs)
    # gdu's export does not mark hard links, so each path counts, as our walk counts them with
    # `--hard-links each`; and gdu writes no sizes for folders, so only the files' allocated
    # bytes come back.
    each = summary(cli, "--hard-links", "each", root)
    wanted = each | {"root": got["root"], "totalAllocatedBytes": each["totalAllocatedBytes"] - directory_allocated(root)}
    expect("gdu's export gives the totals of our walk", got, wanted)


def main():
    cli, peer = sys.argv[1], sys.argv[2]
    if shutil.which(peer) is None:
        print(f"skipped: {peer} is not installed (scripts/install-deps.sh installs it)")
        return 77
    with tempfile.TemporaryDirectory(prefix="corvane-peer-") as work:
        root = os.path.join(work, "tree")
        make_tree(root)
        {"ncdu": check_ncdu, "gdu": check_gdu}[peer](cli, root, work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
