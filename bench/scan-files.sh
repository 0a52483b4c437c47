#!/usr/bin/env bash
# Scan files on one generated tree, in one run so the ratios compare like with like:
#   - a walk alone against a walk that writes its export as it goes;
#   - reading that export with `corvane-cli scan --from` against `ncdu -0 -f FILE -o /dev/null`;
# several rounds each, warm cache, median wall time, CPU time and peak memory.
#
#   bench/scan-files.sh [--entries N] [--runs N] [--tree DIR]
#
# The tree generator lives beside the repository by default (CORVANE_MAKE_TREE).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
make_tree=${CORVANE_MAKE_TREE:-$repo/../shared/bench/make-tree.py}
entries=1000000
runs=5
tree=""
while (($#)); do
  case $1 in
    --entries) entries=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --tree) tree=$2; shift 2 ;;
    *) echo "usage: $0 [--entries N] [--runs N] [--tree DIR]" >&2; exit 2 ;;
  esac
done
tree=${tree:-$repo/build/bench-tree-$entries}

"$repo/scripts/install-packages.sh" ncdu time cmake ninja-build python3

build=$repo/build/bench-release
log=$build.log
mkdir -p "$build"
if ! { cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_WITH_SHELL=OFF -DCORVANE_WITH_BENCH=OFF &&
       cmake --build "$build" -j "$(nproc)" --target corvane-cli; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
if [ ! -d "$tree" ]; then
  [ -f "$make_tree" ] || { echo "not found: $make_tree (set CORVANE_MAKE_TREE)" >&2; exit 1; }
  echo "making $entries entries under $tree"
  python3 "$make_tree" "$tree" --entries "$entries"
fi

cli=$build/cli/corvane-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/scan.json
"$cli" scan --top 0 --export "$file" "$tree" >/dev/null
echo "export: $(du -h "$file" | cut -f1) for $entries entries"
tools=(
  "walk|$cli scan --json --top 0 $tree"
  "walk+export|$cli scan --json --top 0 --export $work/out.json $tree"
  "import|$cli scan --json --top 0 --from $file"
  "ncdu-import|ncdu -0 -f $file -o /dev/null"
)
results=$work/results
for tool in "${tools[@]}"; do ${tool#*|} >/dev/null 2>&1 || true; done  # warm the cache
for ((round = 1; round <= runs; round++)); do
  for tool in "${tools[@]}"; do
    /usr/bin/time -f "%e %M %U %S" -o "$results.one" ${tool#*|} >/dev/null 2>&1 || true
    echo "${tool%%|*} $(tail -n 1 "$results.one")" >>"$results"
  done
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, seconds, kib, user, system = line.split()
    rows.setdefault(name, []).append((float(seconds), int(kib), float(user) + float(system)))
median = {n: statistics.median(r[0] for r in v) for n, v in rows.items()}
cpu = {n: statistics.median(r[2] for r in v) for n, v in rows.items()}
peak = {n: max(r[1] for r in v) / 1024 for n, v in rows.items()}
print(f"{'tool':<14}{'median s':>10}{'cpu s':>8}{'peak MiB':>10}{'runs':>6}")
for n in rows:
    print(f"{n:<14}{median[n]:>10.2f}{cpu[n]:>8.2f}{peak[n]:>10.1f}{len(rows[n]):>6}")
print(f"walk+export / walk: {median['walk+export'] / median['walk']:.2f} wall, {cpu['walk+export'] / cpu['walk']:.2f} cpu  (target <= 1.15)")
print(f"import / ncdu import: {median['import'] / median['ncdu-import']:.2f} wall  (target < 1)")
print(f"import peak / walk peak: {peak['import'] / peak['walk']:.2f}")
PY
