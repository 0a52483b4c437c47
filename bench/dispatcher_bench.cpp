// The five calls the page makes when a scan ends, through the dispatcher on a finished scan of a
// million entries: argument parsing, registry lookup under the lock, the query, and the JSON
// answer. The tree is built in memory (a home-folder shape: nested folders, a few wide ones,
// common extensions, heavy-tailed sizes) and registered as a completed scan.
//
//   build/release/bench/dispatcher_bench [--benchmark_filter=AllFive]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "backend/actions/platform.hpp"
#include "backend/commands/dispatcher.hpp"
#include "backend/registry/app_state.hpp"

namespace {

using namespace corvane;
using desktop::CommandResult;

// Each benchmark sends a command name and JSON arguments to the dispatcher of one shared Fixture.
// The first call of fixture() creates it: TreeMaker builds the tree, and the Fixture enters it in
// the scan registry under a fixed id that with_id puts into the arguments. Single commands go
// through run, which also reports the size of the answer, while AllFive calls the Fixture
// directly. An answer other than ok aborts the program, so error answers are not measured.
constexpr std::size_t tree_entries = 1'000'000;

class TreeMaker {
public:
    // Works through a list of folders that exist as nodes but are still empty, mostly taking the
    // newest. A folder is filled in one go before the next is taken, so its children get
    // consecutive ids. `entries` counts the root too and is an upper limit, checked before each
    // push. finalize_all comes once, after the last push.
    ScanTree make(std::size_t entries) {
        ScanTree tree("/home/bench");
        tree.push_node("bench", std::nullopt, NodeKind::directory, 0, 4096);
        std::vector<std::pair<std::uint32_t, int>> pending{{0, 0}};
        while (!pending.empty() && tree.size() < entries) {
            const auto [folder, depth] = pending.back();
            pending.pop_back();
            fill(tree, folder, depth, pending, entries);
            // Now and then continue with an older folder, so the tree is not one deep line.
            if (pending.size() > 1 && below(3) == 0) std::swap(pending.front(), pending.back());
        }
        tree.finalize_all();
        return tree;
    }

private:
    void fill(ScanTree& tree, std::uint32_t folder, int depth, std::vector<std::pair<std::uint32_t, int>>& pending,
              std::size_t entries) {
        static const char* const extensions[] = {"txt", "jpg", "JPG", "png", "mp4", "gz", "json", "so", "o",
                                                 "h",   "cpp", "py",  "js",  "md",  "pdf", "zip", "",   "log"};
        // About one folder in 20 is wide, with 200 to 1,999 files; the others have 0 to 39.
        const std::size_t files = below(20) == 0 ? 200 + below(1800) : below(40);
        // Folders at depth 12 get no subfolders, which bounds the depth of the tree.
        std::size_t folders = depth >= 12 ? 0 : below(7);
        // Keeps the list from running dry long before the wanted size: with 2 folders pending and
        // a draw of 0, this folder still gets 3 subfolders.
        if (pending.size() < 4 && depth < 12) folders = std::max<std::size_t>(folders, 3);
        for (std::size_t i = 0; i < files && tree.size() < entries; ++i) {
            std::string name = "file" + std::to_string(i);
            const std::string extension = extensions[below(std::size(extensions))];
            if (!extension.empty()) name += "." + extension;
            const std::uint64_t size = file_size();
            // The allocated size is rounded up to whole blocks of 4,096 bytes: 5,000 becomes 9,095
            // / 4,096 = 2 blocks, so 8,192.
            tree.push_node(name, folder, NodeKind::file, size, (size + 4095) / 4096 * 4096);
        }
        // The subfolder becomes a node now, and its id waits in `pending` to be filled later.
        for (std::size_t j = 0; j < folders && tree.size() < entries; ++j)
            pending.emplace_back(tree.push_node("dir" + std::to_string(depth) + "_" + std::to_string(j), folder,
                                                NodeKind::directory, 0, 4096),
                                 depth + 1);
    }
    // Turns a uniform number into a Pareto-distributed size by the inverse of its distribution
    // function. The smallest result is 2,000 bytes (u = 0); u = 0.5 gives about 3,563 and u =
    // 0.999 about 632,455. The cap of 16 GiB limits the rare huge draws and keeps the conversion
    // to an integer in range.
    std::uint64_t file_size() {
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
        return static_cast<std::uint64_t>(std::min(std::pow(1.0 - u, -1.0 / 1.2) * 2000.0, 17179869184.0));
    }
    // Gives 0 to n - 1, both included. n must be at least 1, since n - 1 would wrap around at 0.
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    // The fixed seed makes every run with the same standard library build the same tree, so
    // timings can be compared.
    std::mt19937_64 random_{7};
};

struct Fixture {
    // Declared before the dispatcher, which is initialised from it; members are initialised in the
    // order of their declaration.
    std::shared_ptr<desktop::AppState> state = std::make_shared<desktop::AppState>();
    desktop::Dispatcher dispatcher{state, desktop::make_platform()};
    desktop::ChannelResolver channels;
    std::string scan_id = "00000000-0000-4000-8000-000000000001";
    std::uint32_t widest_folder = 0;

    Fixture() {
        desktop::ScanEntry entry;
        entry.scan_id = scan_id;
        entry.tree = std::make_shared<const ScanTree>(TreeMaker().make(tree_entries));
        entry.status = desktop::ScanPhase::complete;
        std::uint32_t widest_children = 0;
        // Finds the folder with the most children; on a tie the lowest id stays. This has to
        // happen before the entry is moved into the registry below.
        for (std::uint32_t id = 0; id < entry.tree->size(); ++id) {
            const auto node = entry.tree->node(id);
            if (node.child_count > widest_children) widest_children = node.child_count, widest_folder = id;
        }
        (*state->scans->lock())->emplace(scan_id, std::move(entry));
    }
    std::size_t call(std::string_view command, const std::string& args) const {
        const CommandResult result = dispatcher.dispatch(command, args, channels);
        if (result.kind != CommandResult::Kind::ok) std::abort();
        return result.body.size();
    }
    // `rest` is either empty or starts with a comma, and the closing brace is added here:
    // `,"limit":20` becomes {"scan_id":"...","limit":20}.
    std::string with_id(const std::string& rest) const { return R"({"scan_id":")" + scan_id + "\"" + rest + "}"; }
};

const Fixture& fixture() {
    // Built once, on first use. The benchmarks reach this before their timing loops, so building
    // the tree is not measured.
    static const Fixture made;
    return made;
}

void run(benchmark::State& state, std::string_view command, const std::string& args) {
    const Fixture& f = fixture();
    std::size_t bytes = 0;
    // Keeps the size of the last answer only; the arguments are the same in every iteration.
    for (auto _ : state) bytes = f.call(command, args);
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

const std::string children_root = R"(,"sort":{"by":"logicalBytes","direction":"desc"},"offset":0,"limit":1000)";

void RootChildren(benchmark::State& state) { run(state, "get_children", fixture().with_id(children_root)); }
void WidestFolderByName(benchmark::State& state) {
    run(state, "get_children",
        fixture().with_id(R"(,"node_id":)" + std::to_string(fixture().widest_folder) +
                          R"(,"sort":{"by":"name","direction":"asc"},"offset":0,"limit":1000)"));
}
void TopFiles(benchmark::State& state) { run(state, "get_top_items", fixture().with_id(R"(,"kind":"files","limit":20)")); }
void TopFolders(benchmark::State& state) {
    run(state, "get_top_items", fixture().with_id(R"(,"kind":"directories","limit":20)"));
}
void Extensions(benchmark::State& state) { run(state, "get_extension_breakdown", fixture().with_id(R"(,"limit":20)")); }
void Summary(benchmark::State& state) { run(state, "get_scan_summary", fixture().with_id("")); }

// What the page waits for after "completed": the five answers, one after the other.
void AllFive(benchmark::State& state) {
    // The arguments are put together inside the loop here, so that small cost is part of the time,
    // unlike in the single benchmarks.
    const Fixture& f = fixture();
    for (auto _ : state) {
        f.call("get_children", f.with_id(children_root));
        f.call("get_top_items", f.with_id(R"(,"kind":"files","limit":20)"));
        f.call("get_top_items", f.with_id(R"(,"kind":"directories","limit":20)"));
        f.call("get_extension_breakdown", f.with_id(R"(,"limit":20)"));
        f.call("get_scan_summary", f.with_id(""));
    }
}

BENCHMARK(RootChildren)->Unit(benchmark::kMillisecond);
BENCHMARK(WidestFolderByName)->Unit(benchmark::kMillisecond);
BENCHMARK(TopFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(TopFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(Extensions)->Unit(benchmark::kMillisecond);
BENCHMARK(Summary)->Unit(benchmark::kMillisecond);
BENCHMARK(AllFive)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
