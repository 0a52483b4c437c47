// Scans a folder with the engine alone and prints what the tree costs: the yardstick for the
// walker and the compact tree, without any output formatting.
// Usage: corvane-scan-bench PATH [read-threads] [once|each] [snapshots[=MS]]
// (hard links counted once, as the page and corvane-cli scan count them, or each path; each by
// default, as the engine's callers that do not ask). `snapshots` publishes snapshots of the tree
// while it is walked as the application does (the first after 300 ms, then every second; `=MS`:
// the first and every one after MS milliseconds), keeping the latest as the scan registry does,
// and prints how many and when the first came.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/walk/walker.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peak_resident_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The latest snapshot, kept until the next replaces it, as the registry keeps a running scan's.
struct SnapshotKeeper {
    Clock::time_point start = Clock::now();
    std::shared_ptr<const corvane::ScanTree> latest;
    int count = 0;
    double first_seconds = 0;
    double largest_nodes = 0;

    void keep(std::shared_ptr<const corvane::ScanTree> snapshot) {
        if (count++ == 0) first_seconds = std::chrono::duration<double>(Clock::now() - start).count();
        largest_nodes = static_cast<double>(snapshot->size());
        latest = std::move(snapshot);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane-scan-bench PATH [read-threads] [once|each] [snapshots[=MS]]\n");
        return 2;
    }
    corvane::WalkConfig config;
    if (argc > 2) config.read_threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    corvane::ScanOptions options{true, false, false, true};
    options.count_links_once = argc > 3 && std::string(argv[3]) == "once";
    SnapshotKeeper keeper;
    if (argc > 4 && std::string(argv[4]).starts_with("snapshots")) {
        config.snapshots.publish = [&keeper](std::shared_ptr<const corvane::ScanTree> snapshot) {
            keeper.keep(std::move(snapshot));
        };
        const std::string asked = argv[4];
        if (asked.starts_with("snapshots=")) {
            config.snapshots.first = config.snapshots.every =
                std::chrono::milliseconds(std::strtoul(asked.c_str() + 10, nullptr, 10));
        }
    }
    const double cpu_before = cpu_seconds();
    keeper.start = Clock::now();
    auto tree = corvane::scan(argv[1], options, nullptr, {}, config);
    const double seconds = std::chrono::duration<double>(Clock::now() - keeper.start).count();
    const double cpu = cpu_seconds() - cpu_before;
    if (!tree) {
        std::fprintf(stderr, "%s\n", tree.error().text().c_str());
        return 1;
    }
    corvane::ScanSummary s = tree->summary();
    std::printf("%zu nodes (%llu files, %llu folders, %llu links, %llu errors), %llu bytes, %llu allocated\n",
                tree->size(), static_cast<unsigned long long>(s.file_count),
                static_cast<unsigned long long>(s.directory_count), static_cast<unsigned long long>(s.symlink_count),
                static_cast<unsigned long long>(s.error_count), static_cast<unsigned long long>(s.total_logical_bytes),
                static_cast<unsigned long long>(s.total_allocated_bytes.value_or(0)));
    std::printf("tree %.1f MiB, %.1f bytes per node, scanned in %.2f s, CPU %.2f s, peak resident %.1f MiB\n",
                tree->memory_bytes() / 1048576.0, static_cast<double>(tree->memory_bytes()) / static_cast<double>(tree->size()),
                seconds, cpu, peak_resident_mib());
    if (config.snapshots.publish) {
        std::printf("snapshots %d, the first after %.3f s, the last of %.0f nodes\n", keeper.count, keeper.first_seconds,
                    keeper.largest_nodes);
    }
}
