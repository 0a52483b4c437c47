// The directory walker: walks the tree below a root into a ScanTree, reporting every event.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "core/records/records.hpp"
#include "core/tree/tree.hpp"

namespace corvane {

// Set by another thread; read with relaxed loads. Only ever goes from clear to set.
using CancelFlag = std::atomic<bool>;

namespace event {
struct Started { std::string_view root; };
struct Progress { std::uint64_t entries_scanned; std::uint64_t bytes_scanned; std::string_view current_path; };
struct Error { std::string_view path; std::string_view message; };
struct Completed { const ScanSummary& summary; };
struct Cancelled { const ScanSummary& summary; };
}  // namespace event

// One event of a walk. The views point into the walker's own buffers and are valid only
// during the sink call: a sink that keeps an event must copy what it needs.
using ScanEvent = std::variant<event::Started, event::Progress, event::Error, event::Completed, event::Cancelled>;
// Called synchronously, in order, on the scanning thread.
using ProgressSink = std::function<void(const ScanEvent&)>;

// Told about the tree's shape while it is built, on the scanning thread: a directory's entries
// have all been recorded (its marks are set, its children are the ids of node(id)); later, the
// directory and everything below it is done. Calls nest like the folders do. A cancelled walk
// leaves the directories that were still open without a finished call.
class WalkObserver {
public:
    virtual ~WalkObserver() = default;
    virtual void directory_listed(const ScanTree& tree, std::uint32_t id) = 0;
    virtual void directory_finished(const ScanTree& tree, std::uint32_t id) = 0;
};

// Snapshots of the tree while it is built, to browse a walk still running. The ordered pass
// publishes one between two directories: the first once `first` has passed since the walk began,
// then whenever `every` has passed since the last. In a snapshot every folder whose walk is not
// done (open, or not listed yet) is marked node_mark::unfinished, and the open ones hold the
// totals of what they hold so far; ids are those of the final tree.
struct SnapshotConfig {
    std::function<void(std::shared_ptr<const ScanTree>)> publish{};  // none: no snapshots
    std::chrono::milliseconds first{300};
    std::chrono::milliseconds every{1000};
};

struct WalkConfig {
    // Threads that list and read directories ahead of the ordered pass; 0 means one per core,
    // 1 means everything happens on the calling thread.
    unsigned read_threads = 0;
    WalkObserver* observer = nullptr;
    // Where the system's mount table is read from; empty for the system's own (tests name another).
    std::string mount_table{};
    SnapshotConfig snapshots{};
};

// The root node's name: the root path's last component when there is one and it is valid
// text, otherwise the whole root path ("/" and "C:\\" name themselves).
std::string_view root_name(std::string_view root);

// Walks `root` (taken unchanged) under `options`. Fails only when the root's own metadata
// cannot be read; a cancelled walk returns its partial tree with cancelled() true.
std::expected<ScanTree, EngineError> scan(std::string root, const ScanOptions& options,
                                          const CancelFlag* cancel = nullptr, const ProgressSink& sink = {},
                                          WalkConfig config = {});

}  // namespace corvane
