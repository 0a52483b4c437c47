// The map of a scanned tree's root as the window asks for it: the layout alone, and the layout
// written as the command's JSON answer (with its bytes per tile).
//
//   build/release/bench/treemap_bench TREE [--benchmark_filter=...]
//
// TREE is scanned once before the measurements, e.g. a tree of a million entries made by the
// tree generator (../shared/bench/make-tree.py TREE --entries 1000000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/queries/treemap.hpp"
#include "core/walk/walker.hpp"
#include "backend/commands/treemap_command.hpp"

namespace {

using namespace corvane;

std::optional<ScanTree> scanned;
// The backend works the colours out once per scan, on its first map.
std::vector<std::string> colours;

TreemapRequest request_of(const benchmark::State& state) {
    return {.node = ScanTree::root_id,
            .width = static_cast<std::uint32_t>(state.range(0)),
            .height = static_cast<std::uint32_t>(state.range(1)),
            .measure = state.range(2) != 0 ? SizeMeasure::allocated_bytes : SizeMeasure::logical_bytes};
}

void Layout(benchmark::State& state) {
    const TreemapRequest request = request_of(state);
    std::size_t tiles = 0;
    for (auto _ : state) {
        auto map = treemap_layout(*scanned, request, colours);
        tiles = map->tiles.size();
        benchmark::DoNotOptimize(map);
    }
    state.counters["tiles"] = static_cast<double>(tiles);
}

void LayoutAsJson(benchmark::State& state) {
    const TreemapRequest request = request_of(state);
    std::size_t tiles = 0, bytes = 0;
    for (auto _ : state) {
        auto map = treemap_layout(*scanned, request, colours);
        const std::string json = desktop::treemap_json(*map, request);
        tiles = map->tiles.size();
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["tiles"] = static_cast<double>(tiles);
    state.counters["bytes_per_tile"] = tiles == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(tiles);
}

// The first map of a scan also ranks its extensions.
void ColourRanking(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(coloured_extension_labels(*scanned));
}

// width, height, measure (0 logical, 1 allocated)
BENCHMARK(Layout)->Args({1920, 1080, 0})->Args({1920, 1080, 1})->Args({3840, 2160, 0})->Args({800, 500, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LayoutAsJson)->Args({1920, 1080, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(ColourRanking)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: treemap_bench TREE [benchmark options]\n");
        return 2;
    }
    auto tree = scan(argv[1], ScanOptions{true, false, false, true}, nullptr, {}, {});
    if (!tree) {
        std::fprintf(stderr, "%s\n", tree.error().text().c_str());
        return 1;
    }
    std::fprintf(stderr, "%zu nodes in %s\n", tree->size(), argv[1]);
    scanned = std::move(*tree);
    colours = coloured_extension_labels(*scanned);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
