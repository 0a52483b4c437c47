// Scans a folder with the engine alone and prints what the tree costs: the yardstick for the
// walker and the compact tree, without any output formatting.
// Usage: corvane-scan-bench PATH [read-threads] [once|each]
// (hard links counted once, as the page and corvane-cli scan count them, or each path; each by
// default, as the engine's callers that do not ask)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/walk/walker.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane-scan-bench PATH [read-threads] [once|each]\n");
        return 2;
    }
    corvane::WalkConfig config;
    if (argc > 2) config.read_threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    corvane::ScanOptions options{true, false, false, true};
    options.count_links_once = argc > 3 && std::string(argv[3]) == "once";
    auto start = std::chrono::steady_clock::now();
    auto tree = corvane::scan(argv[1], options, nullptr, {}, config);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    std::printf("tree %.1f MiB, %.1f bytes per node, scanned in %.2f s\n", tree->memory_bytes() / 1048576.0,
                static_cast<double>(tree->memory_bytes()) / static_cast<double>(tree->size()), seconds);
}
