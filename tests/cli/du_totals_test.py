#!/usr/bin/env python3
"""Totals against du on a tree with hard links, mounts and exclusions.

usage: du_totals_test.py CORVANE_CLI [USR_PART]

Builds a folder with a 10 MiB file linked four times (in its own folder and in others), a
hard-linked copy (`cp -al`) of USR_PART (default /usr/share/doc), and, where this process may
mount, a tmpfs and a proc file system inside it. With links counted once and one file system,
`corvane-cli scan` and a scan started through `corvane-cli serve` (start_scan) must give du's
figures: the allocated total equals `du -sx -B1`, the logical total equals what
`du -sx --apparent-size -B1` counts less the folders' and links' own sizes (which our logical
total leaves out). Mounting needs privileges: without them the mounts are left out, and the
reason is printed.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

MiB = 1024 * 1024


def run(*command, stdin=None):
    result = subprocess.run(command, capture_output=True, input=stdin)
    if result.returncode != 0:
        raise SystemExit(f"{' '.join(command)} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return result.stdout


def try_mount(*command):
    """None when mounted, else why not."""
    result = subprocess.run(command, capture_output=True)
    return None if result.returncode == 0 else result.stderr.decode(errors="replace").strip() or "mount failed"


def make_tree(root, usr_part):
    os.makedirs(os.path.join(root, "a", "b"))
    os.makedirs(os.path.join(root, "c"))
    with open(os.path.join(root, "a", "big"), "wb") as f:
        f.write(os.urandom(10 * MiB))
    for link in ("a/big2", "a/b/big3", "c/big4"):
        os.link(os.path.join(root, "a", "big"), os.path.join(root, link))
    with open(os.path.join(root, "c", "small"), "wb") as f:
        f.write(b"hello")
    os.makedirs(os.path.join(root, "node_modules", "pkg"))
    with open(os.path.join(root, "node_modules", "pkg", "index.js"), "wb") as f:
        f.write(b"x" * 5000)
    # Hard links reach only within one file system: where the temporary folder is on another one
    # than USR_PART, the copy is left out.
    copied = subprocess.run(["cp", "-al", usr_part, os.path.join(root, "usr-copy")], capture_output=True)
    if copied.returncode != 0:
        print(f"skipped the copy of {usr_part}: {copied.stderr.decode(errors='replace').strip()}")
        shutil.rmtree(os.path.join(root, "usr-copy"), ignore_errors=True)
    mounts = []
    for name, command in (("tmp", ["mount", "-t", "tmpfs", "-o", "size=4m", "none"]), ("proc", ["mount", "-t", "proc", "proc"])):
        target = os.path.join(root, name)
        os.makedirs(target)
        why = try_mount(*command, target)
        if why:
            print(f"skipped the {name} mount: {why}")
            continue
        mounts.append(target)
        if name == "tmp":
            with open(os.path.join(target, "in-tmpfs"), "wb") as f:
                f.write(b"y" * 100000)
    return mounts


def du_figures(root, excluded_names=()):
    """du's allocated and apparent totals (one file system, links once), and the apparent size of
    what our logical total leaves out: every folder's and every symbolic link's own size."""
    exclude = [f"--exclude={name}" for name in excluded_names]
    allocated = int(run("du", "-sx", "-B1", *exclude, root).split()[0])
    apparent = int(run("du", "-sx", "--apparent-size", "-B1", *exclude, root).split()[0])
    device = os.lstat(root).st_dev
    left_out = 0
    link_blocks = 0
    seen = set()
    for here, folders, files in os.walk(root):
        st = os.lstat(here)
        if st.st_dev != device:  # a mount point: du -x counts nothing of it
            folders[:] = []
            continue
        left_out += st.st_size
        folders[:] = [f for f in folders if f not in excluded_names]
        # A link to a folder is listed among the folders (and not walked).
        for name in files + [f for f in folders if os.path.islink(os.path.join(here, f))]:
            if name in excluded_names:
                continue
            st = os.lstat(os.path.join(here, name))
            if os.path.islink(os.path.join(here, name)) and (st.st_dev, st.st_ino) not in seen:
                seen.add((st.st_dev, st.st_ino))
                left_out += st.st_size
                link_blocks += st.st_blocks * 512
    # Links not followed have no allocated size of their own in a scan.
    return allocated - link_blocks, apparent - left_out


def cli_summary(cli, root, *options):
    return json.loads(run(cli, "scan", "--json", "--top", "0", "--one-file-system", *options, root))["summary"]


def serve_summary(cli, root, exclusions):
    options = {"includeHidden": True, "stayOnFilesystem": True, "followSymlinks": False, "computeAllocated": True,
               "countLinksOnce": True, "exclusions": exclusions}
    request = {"id": 1, "cmd": "start_scan", "args": {"root": root, "options": options, "progress_channel": "c"}}
    # The input stays open until the scan's final event: serve ends when its input ends.
    with subprocess.Popen([cli, "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE) as serve:
        serve.stdin.write((json.dumps(request) + "\n").encode())
        serve.stdin.flush()
        for line in serve.stdout:
            message = json.loads(line).get("message", {})
            if message.get("type") in ("completed", "cancelled"):
                serve.stdin.close()
                return message["summary"]
    raise SystemExit("serve ended before the scan's final event")


def expect(label, got, wanted):
    if got != wanted:
        raise SystemExit(f"{label}: got {got!r}, wanted {wanted!r}")
    print(f"ok: {label}")


def check(cli, root, mounts):
    for excluded in ((), ("node_modules",)):
        allocated, logical = du_figures(root, excluded)
        options = [f"--exclude={name}" for name in excluded]
        for how, summary in (("scan", cli_summary(cli, root, *options)), ("start_scan", serve_summary(cli, root, list(excluded)))):
            label = f"{how}{' excluding ' + ', '.join(excluded) if excluded else ''}"
            expect(f"{label}: allocated total is du -sx -B1", summary["totalAllocatedBytes"], allocated)
            expect(f"{label}: logical total is du's apparent size less folders and links", summary["totalLogicalBytes"], logical)
            expect(f"{label}: mounts not counted", summary["otherFilesystems"], len(mounts))
            expect(f"{label}: excluded entries", summary["excludedEntries"], len(excluded))
            if summary["uncountedLinks"] < 3:
                raise SystemExit(f"{label}: {summary['uncountedLinks']} uncounted links, wanted at least the 3 of a/big")
    # Each path counted: the three other paths of the 10 MiB file add 30 MiB.
    once, each = cli_summary(cli, root), cli_summary(cli, root, "--hard-links", "each")
    if each["totalLogicalBytes"] - once["totalLogicalBytes"] < 30 * MiB:
        raise SystemExit(f"--hard-links each: {each['totalLogicalBytes']} is not 30 MiB more than {once['totalLogicalBytes']}")
    print("ok: --hard-links each counts every path")


def main():
    cli = sys.argv[1]
    usr_part = sys.argv[2] if len(sys.argv) > 2 else "/usr/share/doc"
    if shutil.which("du") is None:
        print("skipped: du is not installed")
        return 77
    work = tempfile.mkdtemp(prefix="corvane-du-")
    # serve saves each finished scan: into the test's own folder, never the user's cache.
    os.environ["XDG_CACHE_HOME"] = os.path.join(work, "cache")
    root = os.path.join(work, "tree")
    mounts = []
    try:
        mounts = make_tree(root, usr_part)
        check(cli, root, mounts)
    finally:
        for target in mounts:
            subprocess.run(["umount", target])
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
