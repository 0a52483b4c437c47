// The change index of two scans of one folder: how long building it takes (CPU) and what it
// holds per node. The two trees are read once, from scan files (".json", ".json.zst") or walked
// folders, before the timing.
//
//   compare_bench OLD NEW [--benchmark_repetitions=5 ...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/compare/change_index.hpp"
#include "core/scan_files/compressed_scan_file.hpp"

namespace {

using corvane::ChangeIndex;
using corvane::ScanTree;

// main loads both trees into these two globals before it starts the benchmarks, because a
// benchmark function receives nothing but its state. Both benchmark functions dereference them
// without a check, so the loads must come first. One function times the building of the index, the
// other a query on an index built beforehand.
std::unique_ptr<ScanTree> before, after;

// The ending of the path alone decides: a folder named "x.json" would be read as a scan file. A
// failure ends the process, so callers get a tree and never null.
std::unique_ptr<ScanTree> load(const std::string& path) {
    if (path.ends_with(".json") || path.ends_with(".json.zst")) {
        auto tree = corvane::read_scan_file_at(path);
        if (!tree) {
            std::fprintf(stderr, "%s\n", tree.error().c_str());
            std::exit(1);
        }
        return std::make_unique<ScanTree>(std::move(*tree));
    }
    auto tree = corvane::scan(path, corvane::ScanOptions{});
    if (!tree) {
        std::fprintf(stderr, "%s\n", tree.error().text().c_str());
        std::exit(1);
    }
    return std::make_unique<ScanTree>(std::move(*tree));
}

void BuildChangeIndex(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The new tree goes first, the old one second.
        const ChangeIndex index = ChangeIndex::build(*after, *before);
        benchmark::DoNotOptimize(index.totals());
        bytes = index.memory_bytes();
    }
    // Divides by the nodes of both trees: 64,000 bytes for 1,000 old and 1,000 new nodes give 32.
    const double nodes = static_cast<double>(before->size() + after->size());
    state.counters["nodes_old"] = static_cast<double>(before->size());
    state.counters["nodes_new"] = static_cast<double>(after->size());
    state.counters["index_bytes_per_node"] = static_cast<double>(bytes) / nodes;
}
// Counts the CPU time of the whole process, so work on other threads is included.
BENCHMARK(BuildChangeIndex)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void LargestGrowths(benchmark::State& state) {
    // Built outside the loop, so that only the query is timed.
    const ChangeIndex index = ChangeIndex::build(*after, *before);
    for (auto _ : state)
        benchmark::DoNotOptimize(corvane::largest_changes(index, *after, *before, corvane::ChangeKind::grew_or_added, 20));
}
BENCHMARK(LargestGrowths)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already taken its own options out of argv, which leaves the program name and
    // two paths.
    if (argc != 3) {
        std::fprintf(stderr, "usage: compare_bench OLD NEW [benchmark options]\n");
        return 2;
    }
    before = load(argv[1]);
    after = load(argv[2]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
