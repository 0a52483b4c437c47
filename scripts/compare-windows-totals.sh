#!/usr/bin/env bash
# Scans one small tree with the Linux corvane-cli and with corvane-cli.exe under wine, and checks
# that both report the same totals, largest files and extension table. Allocated sizes are left
# out: Linux counts the blocks a file holds, Windows the compressed-file-size figure.
# Usage: scripts/compare-windows-totals.sh LINUX_CLI WINDOWS_CLI [WINE_PREFIX]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux_cli=$1
windows_cli=$2
prefix=${3:-$(dirname "$(dirname "$windows_cli")")/wine-prefix}

fixture=$(mktemp -d /tmp/corvane-totals-XXXXXX)
trap 'rm -rf "$fixture"' EXIT
python3 - "$fixture" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(6):
    folder = os.path.join(root, f"dir{d}", f"inner{d % 3}")
    os.makedirs(folder, exist_ok=True)
    for f in range(d * 7 + 1):
        name = f"file{f}.{['txt', 'bin', 'log', 'tar.gz'][f % 4]}"
        with open(os.path.join(folder, name), "wb") as out:
            out.write(bytes(f * 997 % 65536))
os.makedirs(os.path.join(root, ".hidden"), exist_ok=True)
with open(os.path.join(root, ".hidden", "secret"), "wb") as out:
    out.write(b"s" * 1234)
with open(os.path.join(root, "café ünïcode.txt"), "wb") as out:
    out.write(b"x" * 4321)
open(os.path.join(root, "empty"), "wb").close()
PY

linux=$("$linux_cli" scan --json "$fixture")
windows=$("$here/wine-run.sh" "$prefix" "$windows_cli" scan --json "Z:$fixture")
python3 - "$linux" "$windows" <<'PY'
import json, sys
linux, windows = (json.loads(text) for text in sys.argv[1:3])
def shape(report):
    s = report["summary"]
    return {
        "totals": [s[k] for k in ("totalLogicalBytes", "fileCount", "directoryCount", "symlinkCount", "errorCount")],
        # equal sizes are ordered by listing order, which differs between the systems
        "largest": sorted(n["logicalBytes"] for n in report["largestFiles"]),
        "extensions": sorted((e["extension"], e["logicalBytes"], e["fileCount"]) for e in report["extensions"]),
        "children": sorted((n["name"], n["logicalBytes"]) for n in report["children"]["items"]),
    }
a, b = shape(linux), shape(windows)
for key in a:
    if a[key] != b[key]:
        sys.exit(f"the Windows build differs in {key}:\n  linux   {a[key]}\n  windows {b[key]}")
print("corvane-cli.exe under wine matches the Linux totals:", a["totals"])
PY
