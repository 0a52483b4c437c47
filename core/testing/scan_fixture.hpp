// Fixtures for walker tests: a temporary directory tree built by the test, a sink that keeps every
// event as its JSON line, and a dump of a tree's nodes for exact comparisons.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/records/records_json.hpp"
#include "core/tree/tree.hpp"
#include "core/walk/walker.hpp"

namespace corvane::testing {

namespace fs = std::filesystem;

class TempTree {
public:
    TempTree() {
        // A fresh folder of its own: names are drawn until the system creates one.
        std::random_device random;
        do {
            root_ = fs::temp_directory_path() / ("corvane-walk-" + std::to_string(random()));
        } while (!fs::create_directory(root_));
        // Readable by the unprivileged user some tests switch to.
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    ~TempTree() {
        std::error_code ignored;
        // Restore permissions the test took away so everything can be removed.
        for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, ignored);
        }
        fs::remove_all(root_, ignored);
    }

    const fs::path& root() const { return root_; }
    // The path of `relative` ('/' between its names) as the walker joins it.
    std::string path(std::string_view relative = {}) const {
        return relative.empty() ? root_.string() : (root_ / fs::path(relative).make_preferred()).string();
    }
    void dir(std::string_view relative) const { fs::create_directories(path(relative)); }
    void file(std::string_view relative, std::string_view content = {}) const {
        std::ofstream(fs::path(path(relative)), std::ios::binary) << content;
    }
    // Makes a symbolic link; false when the system answers success but makes none (wine).
    bool link(std::string_view target, std::string_view relative) const {
#ifdef _WIN32
        // A symbolic link, to a folder when the target is one (the system records which).
        const fs::path to = fs::path(target).make_preferred();
        const fs::path at = fs::path(path(relative));
        const bool folder = fs::is_directory(to.is_absolute() ? to : at.parent_path() / to);
        const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
        if (!CreateSymbolicLinkW(at.wstring().c_str(), to.wstring().c_str(), flags))
            throw fs::filesystem_error("CreateSymbolicLinkW", at, std::error_code(int(GetLastError()), std::system_category()));
        return GetFileAttributesW(at.wstring().c_str()) != INVALID_FILE_ATTRIBUTES;
#else
        fs::create_symlink(target, root_ / relative);
        return true;
#endif
    }

private:
    fs::path root_;
};

// A path or text as it stands inside a JSON string (quotes and backslashes escaped).
inline std::string json_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Why a test that needs symbolic links is skipped where they cannot be made.
inline constexpr const char* no_links_reason =
    "this system (wine) reports success for CreateSymbolicLinkW without making a link";

struct Recorder {
    std::vector<std::string> lines;
    ProgressSink sink() {
        return [this](const ScanEvent& e) { lines.push_back(json::to_json(e)); };
    }
};

inline std::string dump(const ScanTree& tree) {
    std::string out;
    for (std::uint32_t id = 0; id < tree.size(); ++id) {
        NodeView n = tree.node(id);
        out += std::to_string(id) + " " + std::string(json::to_string(n.kind)) + " parent=" +
               (n.parent ? std::to_string(*n.parent) : "-") + " name=" + std::string(n.name) +
               " logical=" + std::to_string(n.logical_bytes) +
               " allocated=" + (n.allocated_bytes ? std::to_string(*n.allocated_bytes) : "null") +
               " counts=" + std::to_string(n.file_count) + "/" + std::to_string(n.directory_count) + "/" +
               std::to_string(n.symlink_count) + " children=" + std::to_string(n.first_child) + "+" +
               std::to_string(n.child_count) + "\n";
    }
    for (const auto& e : tree.errors()) out += "error " + e.path + ": " + e.message + "\n";
    return out;
}

// What holds for every walk: the last progress event matches the tree, and the terminal event
// carries the tree's summary.
inline void expect_consistent(const ScanTree& tree, const std::vector<std::string>& lines) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), json::to_json(ScanEvent(tree.cancelled() ? ScanEvent(event::Cancelled{tree.summary()})
                                                                       : ScanEvent(event::Completed{tree.summary()}))));
    std::string last_progress;
    for (const auto& line : lines) {
        if (line.starts_with(R"({"type":"progress")")) last_progress = line;
    }
    if (tree.size() == 1) {
        EXPECT_EQ(last_progress, "");
        return;
    }
    std::string expected_prefix = R"({"type":"progress","entriesScanned":)" + std::to_string(tree.size() - 1) +
                                  R"(,"bytesScanned":)" + std::to_string(tree.logical_bytes(0)) + ",";
    EXPECT_TRUE(last_progress.starts_with(expected_prefix)) << last_progress << " vs " << expected_prefix;
}

}  // namespace corvane::testing
