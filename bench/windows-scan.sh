#!/usr/bin/env bash
# The Windows corvane-cli.exe under wine against the Linux corvane-cli on the same tree, in one
# hyperfine run (wine's overhead is not Windows: the figures say what wine costs, nothing more).
# Usage: bench/windows-scan.sh TREE [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR [HYPERFINE OPTIONS...]]
#   TREE: for instance a 100,000-entry tree from make-tree.py (--entries 100000) without its
#   symbolic links: wine shows a link as what it points at, so a link to a folder above nests
#   (up to 40 levels, each holding every such link again) and the two programs no longer scan the
#   same files. Make one with: cp -a TREE COPY && find COPY -type l -delete
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tree=$(realpath "$1")
if [ -n "$(find "$tree" -type l -print -quit)" ]; then
  echo "windows-scan.sh: $tree holds symbolic links, which wine shows as what they point at;" >&2
  echo "  scan a copy without them: cp -a $tree COPY && find COPY -type l -delete" >&2
  exit 2
fi
linux=${2:-build/release}/cli/corvane-cli
windows=${3:-build/windows}/cli/corvane-cli.exe
prefix=$(dirname "$(dirname "$windows")")/wine-prefix
# The prefix is made and wineserver started before the timed runs.
"$here/scripts/wine-run.sh" "$prefix" "$windows" --help >/dev/null
hyperfine --warmup 1 --runs "${RUNS:-5}" "${@:4}" \
  -n linux "$linux scan --json $tree" \
  -n "windows under wine" "$here/scripts/wine-run.sh $prefix $windows scan --json Z:$tree"
