// The queries the page makes when a scan ends, and its searches by name, on a tree of a million
// entries built in memory in the shape of a home folder: a few wide folders, many small ones,
// depth up to 12, mixed-case names with common extensions, some dotfiles and symlinks,
// heavy-tailed file sizes. Given a folder, they run on its scan instead.
//
//   build/release/bench/query_bench [TREE] [--benchmark_filter=FindByName]
//       [--benchmark_repetitions=9 --benchmark_report_aggregates_only=true]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/queries/queries.hpp"
#include "core/tree/tree.hpp"
#include "core/tree/tree_splice.hpp"
#include "core/walk/walker.hpp"

namespace {

using namespace corvane;

constexpr std::size_t tree_entries = 1'000'000;

class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : random_(seed) {}

    ScanTree make(std::size_t entries) {
        ScanTree tree("/home/bench");
        tree.push_node("bench", std::nullopt, NodeKind::directory, 0, 4096);
        std::vector<std::pair<std::uint32_t, int>> pending{{0, 0}};
        while (!pending.empty() && tree.size() < entries) {
            // Mostly depth first, sometimes a folder from anywhere in the queue.
            const std::size_t at = chance(0.3) ? below(pending.size()) : pending.size() - 1;
            const auto [folder, depth] = pending[at];
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(at));
            fill_folder(tree, folder, depth, pending, entries);
        }
        tree.finalize_all();
        return tree;
    }

private:
    void fill_folder(ScanTree& tree, std::uint32_t folder, int depth, std::vector<std::pair<std::uint32_t, int>>& pending,
                     std::size_t entries) {
        static const char* const extensions[] = {"txt", "jpg", "JPG", "png", "mp4", "mov", "gz", "tar.gz", "json", "so",
                                                 "o",   "h",   "cpp", "py",  "js",  "md",  "pdf", "zip", "",     "log"};
        static const char* const stems[] = {"Data", "img", "report", "a", "B", "cache", "x"};
        const bool wide = chance(0.05);
        const std::size_t files = wide ? 200 + below(1801) : below(41);
        std::size_t folders = depth >= 12 ? 0 : below(7);
        if (pending.size() < 4 && depth < 12) folders = std::max<std::size_t>(folders, 3);
        for (std::size_t i = 0; i < files && tree.size() < entries; ++i) {
            const std::string extension = extensions[below(std::size(extensions))];
            std::string name(chance(0.02) ? "." : "");
            name.append(stems[below(std::size(stems))]).append(std::to_string(i));
            if (!extension.empty()) name.append(".").append(extension);
            const std::uint64_t size = file_size();
            tree.push_node(name, folder, NodeKind::file, size, (size + 4095) / 4096 * 4096);
            if (chance(0.01) && tree.size() < entries)
                tree.push_node("link" + std::to_string(i), folder, NodeKind::symlink, 0, std::nullopt);
        }
        for (std::size_t j = 0; j < folders && tree.size() < entries; ++j) {
            std::string name(chance(0.03) ? "." : "");
            name.append("dir").append(std::to_string(depth)).append("_").append(std::to_string(j));
            pending.emplace_back(tree.push_node(name, folder, NodeKind::directory, 0, 4096), depth + 1);
        }
    }

    // Pareto with shape 1.2, scaled by 2000 bytes, at most 16 GiB.
    std::uint64_t file_size() {
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
        return static_cast<std::uint64_t>(std::min(std::pow(1.0 - u, -1.0 / 1.2) * 2000.0, 17179869184.0));
    }
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p; }
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    std::mt19937_64 random_;
};

std::optional<ScanTree> scanned;  // the folder given on the command line

const ScanTree& home_tree() {
    if (scanned) return *scanned;
    static const ScanTree tree = TreeMaker(7).make(tree_entries);
    return tree;
}

void add_counters(benchmark::State& state) {
    state.counters["entries"] = static_cast<double>(home_tree().size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * home_tree().size()));
}

constexpr SortSpec default_sort{SortKey::logical_bytes, SortDirection::desc};

// What the page asks for at the end of every scan, and again after every re-sort.
void FiveResultQueries(benchmark::State& state) {
    const ScanTree& tree = home_tree();
    for (auto _ : state) {
        benchmark::DoNotOptimize(children_page(tree, ScanTree::root_id, default_sort, 0, 1000));
        benchmark::DoNotOptimize(top_items(tree, TopKind::files, 20));
        benchmark::DoNotOptimize(top_items(tree, TopKind::directories, 20));
        benchmark::DoNotOptimize(extension_breakdown(tree, 20));
        benchmark::DoNotOptimize(tree.summary());
    }
    add_counters(state);
}
BENCHMARK(FiveResultQueries)->Unit(benchmark::kMillisecond);

void RootChildren(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(children_page(home_tree(), ScanTree::root_id, default_sort, 0, 1000));
}
BENCHMARK(RootChildren)->Unit(benchmark::kMicrosecond);

void LargestFiles(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(top_items(home_tree(), TopKind::files, 20));
    add_counters(state);
}
BENCHMARK(LargestFiles)->Unit(benchmark::kMillisecond);

void LargestFolders(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(top_items(home_tree(), TopKind::directories, 20));
    add_counters(state);
}
BENCHMARK(LargestFolders)->Unit(benchmark::kMillisecond);

void Extensions(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(extension_breakdown(home_tree(), 20));
    add_counters(state);
}
BENCHMARK(Extensions)->Unit(benchmark::kMillisecond);

void Summary(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(home_tree().summary());
}
BENCHMARK(Summary)->Unit(benchmark::kMicrosecond);

// A search as the page makes it while the user types: every name below the root compared, the
// 1,000 largest matches kept and made into records.
void FindByName(benchmark::State& state, const char* text) {
    const NameMatch match(text);
    std::uint64_t matches = 0;
    for (auto _ : state) {
        const FoundNodes found = find_by_name(home_tree(), match, 1000).value();
        matches = found.total;
        benchmark::DoNotOptimize(found.items.data());
    }
    state.counters["matches"] = static_cast<double>(matches);
    add_counters(state);
}
BENCHMARK_CAPTURE(FindByName, text_common, "report")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindByName, text_rare, "Data123.")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindByName, glob_extension, "*.so")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FindByName, glob_scattered, "*a*1?*")->Unit(benchmark::kMillisecond);

// The largest page the backend allows, from the widest folder of the tree, by name.
void WidestFolderByName(benchmark::State& state) {
    const ScanTree& tree = home_tree();
    std::uint32_t widest = 0;
    for (std::uint32_t id = 0; id < tree.size(); ++id)
        if (tree.node(id).child_count > tree.node(widest).child_count) widest = id;
    for (auto _ : state)
        benchmark::DoNotOptimize(children_page(tree, widest, {SortKey::name, SortDirection::asc}, 0, 5000));
    state.counters["children"] = static_cast<double>(tree.node(widest).child_count);
}
BENCHMARK(WidestFolderByName)->Unit(benchmark::kMicrosecond);

// The new tree of a folder refresh: a folder of about a thousand entries walked again, spliced
// into the million-entry tree (one pass that builds the whole new tree).
void RefreshedTreeBuild(benchmark::State& state) {
    const ScanTree& tree = home_tree();
    std::uint32_t folder = 0;
    for (std::uint32_t id = 0; id < tree.size() && folder == 0; ++id) {
        const NodeView view = tree.node(id);
        if (view.kind == NodeKind::directory && view.child_count >= 900 && view.child_count <= 1100) folder = id;
    }
    // The fresh walk: the folder's entries as they are listed now.
    const NodeView view = tree.node(folder);
    ScanTree fresh(tree.node_path(folder).value());
    fresh.push_node(tree.name(folder), std::nullopt, NodeKind::directory, view.own_logical_bytes, view.own_allocated_bytes);
    for (std::uint32_t child = view.first_child; child < view.first_child + view.child_count; ++child) {
        const NodeView c = tree.node(child);
        fresh.push_node(c.name, ScanTree::root_id, c.kind, c.own_logical_bytes, c.own_allocated_bytes);
    }
    fresh.finalize_all();
    for (auto _ : state) benchmark::DoNotOptimize(splice_subtree(tree, folder, fresh));
    state.counters["folder_entries"] = static_cast<double>(fresh.size() - 1);
    add_counters(state);
}
BENCHMARK(RefreshedTreeBuild)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 2) {
        std::fprintf(stderr, "usage: query_bench [TREE] [benchmark options]\n");
        return 2;
    }
    if (argc == 2) {
        auto tree = scan(argv[1], ScanOptions{true, false, false, true}, nullptr, {}, {});
        if (!tree) {
            std::fprintf(stderr, "%s\n", tree.error().text().c_str());
            return 1;
        }
        std::fprintf(stderr, "%zu nodes in %s\n", tree->size(), argv[1]);
        scanned = std::move(*tree);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
