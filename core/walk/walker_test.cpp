#include "core/walk/walker.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <rapidjson/document.h>

#include "core/queries/queries.hpp"
#include "core/records/records_json.hpp"
#include "core/testing/scan_fixture.hpp"
#include "core/walk/held_directory.hpp"
#ifdef _WIN32
#include "core/platform/wide_path_windows.hpp"
#endif

namespace corvane {
namespace {

using testing::dump;
using testing::expect_consistent;
using testing::json_text;
using testing::no_links_reason;
using testing::Recorder;
using testing::TempTree;
namespace fs = std::filesystem;

constexpr ScanOptions defaults{true, false, false, true};

// The system's codes for a missing entry and for a path that goes on below a file.
#ifdef _WIN32
constexpr int code_not_found = 2;    // ERROR_FILE_NOT_FOUND
constexpr int code_below_a_file = 3; // ERROR_PATH_NOT_FOUND
#else
constexpr int code_not_found = ENOENT;
constexpr int code_below_a_file = ENOTDIR;
#endif

std::vector<std::string> listing_order(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    return names;
}

std::set<std::string> node_names(const ScanTree& tree) {
    std::set<std::string> names;
    for (std::uint32_t id = 1; id < tree.size(); ++id) names.insert(std::string(tree.name(id)));
    return names;
}

TEST(Walker, EventsIdsAndOrderFollowTheListing) {
    TempTree t;
    t.file("a.txt", "abc");
    t.dir("sub");
    t.file("sub/b", "12345");
    t.dir("empty");
    Recorder r;
    auto tree = scan(t.path(), defaults, nullptr, r.sink());
    ASSERT_TRUE(tree.has_value());

    std::vector<std::string> expected{R"({"type":"started","root":")" + json_text(t.path()) + R"("})"};
    std::uint64_t entries = 0, bytes = 0;
    auto progress = [&](const std::string& relative, std::uint64_t size) {
        bytes += size;
        expected.push_back(R"({"type":"progress","entriesScanned":)" + std::to_string(++entries) +
                           R"(,"bytesScanned":)" + std::to_string(bytes) + R"(,"currentPath":")" + json_text(t.path(relative)) + R"("})");
    };
    auto root_order = listing_order(t.root());
    for (const auto& name : root_order) progress(name, name == "a.txt" ? 3 : 0);
    progress("sub/b", 5);  // the only subdirectory with content
    ASSERT_EQ(r.lines.size(), expected.size() + 1);
    EXPECT_EQ(std::vector(r.lines.begin(), r.lines.end() - 1), expected);
    expect_consistent(*tree, r.lines);

    // The root's children hold ids 1..3 in listing order; sub's child comes after them.
    for (std::uint32_t i = 0; i < 3; ++i) EXPECT_EQ(tree->name(i + 1), root_order[i]);
    EXPECT_EQ(tree->name(4), "b");
    EXPECT_EQ(tree->node(4).parent, static_cast<std::uint32_t>(1 + (std::find(root_order.begin(), root_order.end(), "sub") - root_order.begin())));
    EXPECT_EQ(tree->name(0), t.root().filename().string());
    ScanSummary s = tree->summary();
    EXPECT_EQ(s.total_logical_bytes, 8u);
    EXPECT_EQ(s.file_count, 2u);
    EXPECT_EQ(s.directory_count, 3u);
    EXPECT_FALSE(s.cancelled);
#ifndef _WIN32
    // Allocated sizes are the blocks the system reports.
    struct stat st;
    ASSERT_EQ(::stat(t.path("sub/b").c_str(), &st), 0);
    EXPECT_EQ(tree->node(4).allocated_bytes, static_cast<std::uint64_t>(st.st_blocks) * 512);
#endif
}

TEST(Walker, HiddenEntriesAreSkippedWithEverythingBelow) {
    TempTree t;
    t.dir(".cache/deep");
    t.file(".cache/deep/big", std::string(1000, 'x'));
    t.file(".profile", "xx");
    t.file("visible", "y");
    struct Case {
        bool include_hidden;
        std::set<std::string> names;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {true, {".cache", "deep", "big", ".profile", "visible"}, 1003},
        {false, {"visible"}, 1},
    };
    for (const auto& c : cases) {
        ScanOptions options = defaults;
        options.include_hidden = c.include_hidden;
        Recorder r;
        auto tree = scan(t.path(), options, nullptr, r.sink());
        ASSERT_TRUE(tree.has_value());
        EXPECT_EQ(node_names(*tree), c.names) << c.include_hidden;
        EXPECT_EQ(tree->summary().total_logical_bytes, c.bytes);
        expect_consistent(*tree, r.lines);
    }
}

TEST(Walker, RootCases) {
    TempTree t;
    t.file("f.bin", "12345678");
    t.dir("d");
    const bool links = t.link("f.bin", "to-file");
    struct Case {
        std::string label;
        std::string root;
        bool follow;
        std::string outcome;  // "ok" or the error text
        NodeKind kind = NodeKind::file;
        std::string name = {};
    };
    const Case cases[] = {
        {"file", t.path("f.bin"), false, "ok", NodeKind::file, "f.bin"},
        {"link not followed", t.path("to-file"), false, "ok", NodeKind::symlink, "to-file"},
        {"link followed", t.path("to-file"), true, "ok", NodeKind::file, "to-file"},
        {"trailing separator", t.path("d") + "/", false, "ok", NodeKind::directory, "d"},
        {"slash root names itself", "/", false, "skip", NodeKind::directory, "/"},
        {"missing", t.path("missing"), false,
         "failed to read metadata for " + t.path("missing") + ": " + os_error_text(code_not_found)},
        {"below a file", t.path("f.bin") + "/x", false,
         "failed to read metadata for " + t.path("f.bin") + "/x: " + os_error_text(code_below_a_file)},
    };
    for (const auto& c : cases) {
        if (c.outcome == "skip" || (!links && c.root == t.path("to-file"))) continue;
        ScanOptions options = defaults;
        options.follow_symlinks = c.follow;
        Recorder r;
        CancelFlag cancel{true};  // never looked at when the root is not a directory
        auto tree = scan(c.root, options, c.kind == NodeKind::directory ? nullptr : &cancel, r.sink());
        if (c.outcome != "ok") {
            ASSERT_FALSE(tree.has_value()) << c.label;
            EXPECT_EQ(tree.error().text(), c.outcome) << c.label;
            EXPECT_TRUE(r.lines.empty()) << c.label;
            continue;
        }
        ASSERT_TRUE(tree.has_value()) << c.label;
        EXPECT_EQ(tree->kind(0), c.kind) << c.label;
        EXPECT_EQ(tree->name(0), c.name) << c.label;
        EXPECT_EQ(tree->root(), c.root) << c.label;
        EXPECT_FALSE(tree->cancelled()) << c.label;
        if (c.kind != NodeKind::directory) {
            EXPECT_EQ(tree->size(), 1u) << c.label;
            EXPECT_EQ(r.lines.size(), 2u) << c.label;  // started, completed
        }
        expect_consistent(*tree, r.lines);
    }
    auto file = scan(t.path("f.bin"), defaults);
    EXPECT_EQ(file->summary().file_count, 1u);
    EXPECT_EQ(file->summary().total_logical_bytes, 8u);
}

#ifndef _WIN32
TEST(Walker, InvalidUtf8NameIsShownLossyButItsPathReachesTheRealFile) {
    TempTree t;
    // Two names that read the same as text: one with an invalid byte, one literally U+FFFD.
    t.file("caf\xE9.txt", "raw");
    t.file("caf\xEF\xBF\xBD.txt", "literal");
    Recorder r;
    auto tree = scan(t.path(), defaults, nullptr, r.sink());
    ASSERT_TRUE(tree.has_value());
    ASSERT_EQ(tree->size(), 3u);
    for (std::uint32_t id = 1; id <= 2; ++id) {
        std::string path = tree->node_path(id).value();
        std::ifstream in(path, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, tree->name(id) == "caf\xE9.txt" ? "raw" : "literal") << path;
        NodeInfo info;
        info.name = std::string(tree->name(id));
        EXPECT_NE(json::to_json(info).find("\"name\":\"caf\xEF\xBF\xBD.txt\""), std::string::npos);
    }
    bool lossy_progress = std::any_of(r.lines.begin(), r.lines.end(), [&](const std::string& line) {
        return line.find("\"currentPath\":\"" + t.path() + "/caf\xEF\xBF\xBD.txt\"") != std::string::npos;
    });
    EXPECT_TRUE(lossy_progress);
}

#endif

TEST(Walker, SymlinksFollowedOrRecorded) {
    TempTree t;
    t.dir("target");
    t.file("target/data", std::string(100, 'd'));
    if (!t.link("target", "to-dir")) GTEST_SKIP() << no_links_reason;
    t.link("missing", "dangling");
    struct Case {
        bool follow;
        std::uint64_t bytes;
        std::uint64_t files, directories, symlinks;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {false, 100, 1, 2, 2, {}},
        {true, 200, 2, 3, 0, {t.path("dangling") + ": " + os_error_text(code_not_found)}},
    };
    for (const auto& c : cases) {
        ScanOptions options = defaults;
        options.follow_symlinks = c.follow;
        Recorder r;
        auto tree = scan(t.path(), options, nullptr, r.sink());
        ASSERT_TRUE(tree.has_value());
        ScanSummary s = tree->summary();
        EXPECT_EQ(s.total_logical_bytes, c.bytes) << c.follow;
        EXPECT_EQ(std::tuple(s.file_count, s.directory_count, s.symlink_count),
                  std::tuple(c.files, c.directories, c.symlinks)) << c.follow;
        std::vector<std::string> errors;
        for (const auto& e : tree->errors()) errors.push_back(e.path + ": " + e.message);
        EXPECT_EQ(errors, c.errors);
        for (std::uint32_t id = 1; id < tree->size(); ++id) {
            if (tree->name(id) == "to-dir" && !c.follow) {
                EXPECT_EQ(tree->node(id).logical_bytes, 0u);
                EXPECT_EQ(tree->node(id).allocated_bytes, std::nullopt);
            }
            if (tree->name(id) == "data" && *tree->node(id).parent != 0 && tree->name(*tree->node(id).parent) == "to-dir") {
                EXPECT_EQ(tree->node_path(id).value(), t.path("to-dir/data"));
            }
        }
        expect_consistent(*tree, r.lines);
    }
}

TEST(Walker, LinkCyclesAreRecordedOnceWithELOOP) {
    TempTree t;
    t.dir("a/b");
    t.file("a/b/f", "1234");
    if (!t.link("..", "a/b/up")) GTEST_SKIP() << no_links_reason;  // back to a
    t.link(".", "a/self");     // a itself
    t.link(t.path(), "a/b/top");  // the root
    ScanOptions options = defaults;
    options.follow_symlinks = true;
    Recorder r;
    auto tree = scan(t.path(), options, nullptr, r.sink());
    ASSERT_TRUE(tree.has_value());
    std::set<std::string> errors;
    for (const auto& e : tree->errors()) errors.insert(e.path + ": " + e.message);
    const std::string loop = ": " + os_error_text(link_loop_error());
    EXPECT_EQ(errors, (std::set<std::string>{t.path("a/b/up") + loop, t.path("a/self") + loop, t.path("a/b/top") + loop}));
    ScanSummary s = tree->summary();
    EXPECT_EQ(s.file_count, 1u);
    EXPECT_EQ(s.directory_count, 6u);  // root, a, b and the three links as directories without children
    EXPECT_EQ(s.total_logical_bytes, 4u);
    expect_consistent(*tree, r.lines);
}

#ifndef _WIN32
TEST(Walker, OtherEntriesAndAllocatedSwitch) {
    TempTree t;
    ASSERT_EQ(::mkfifo(t.path("pipe").c_str(), 0644), 0);
    t.file("f", std::string(5000, 'x'));
    for (bool allocated : {true, false}) {
        ScanOptions options = defaults;
        options.compute_allocated = allocated;
        auto tree = scan(t.path(), options);
        ASSERT_TRUE(tree.has_value());
        for (std::uint32_t id = 0; id < tree->size(); ++id) {
            NodeView n = tree->node(id);
            if (n.name == "pipe") {
                EXPECT_EQ(n.kind, NodeKind::other);
                EXPECT_EQ(n.logical_bytes, 0u);
            }
            EXPECT_EQ(n.allocated_bytes.has_value(), allocated) << n.name;
        }
        EXPECT_EQ(tree->summary().total_allocated_bytes.has_value(), allocated);
        EXPECT_EQ(tree->summary().file_count, 1u);
    }
}

#endif

// Snapshots published between every two folders: each stays as it was published; each node in
// it is the final tree's node of the same id; a folder not marked unfinished holds its final
// totals, an unfinished one at most those; the root's totals only grow; and publishing leaves the
// finished tree exactly a plain walk's, with nothing marked unfinished.
TEST(Walker, SnapshotsAreConsistentPrefixesOfTheFinalTree) {
    TempTree t;
    for (int i = 0; i < 4; ++i) {
        const std::string top = "top" + std::to_string(i);
        t.dir(top + "/inner/deep");
        t.dir(top + "/empty");
        for (int j = 0; j < 3; ++j) {
            t.file(top + "/f" + std::to_string(j), std::string(10 * i + j + 1, 'x'));
            t.file(top + "/inner/g" + std::to_string(j), std::string(j + 1, 'y'));
            t.file(top + "/inner/deep/h" + std::to_string(j), std::string(100 + j, 'z'));
        }
    }
    t.file("top.txt", "top");
    t.file("top0/big.log", std::string(500, 'l'));
    t.file("top3/inner/deep/big.log", std::string(700, 'l'));
    const auto plain = scan(t.path(), defaults);
    ASSERT_TRUE(plain.has_value());
    for (unsigned threads : {1u, 0u}) {
        SCOPED_TRACE(threads);
        std::vector<std::shared_ptr<const ScanTree>> snapshots;
        std::vector<std::string> published;  // each snapshot's dump when it was published
        WalkConfig config{threads};
        config.snapshots = {[&](std::shared_ptr<const ScanTree> snapshot) {
                                published.push_back(dump(*snapshot));
                                snapshots.push_back(std::move(snapshot));
                            },
                            std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        const auto tree = scan(t.path(), defaults, nullptr, {}, config);
        ASSERT_TRUE(tree.has_value());
        EXPECT_EQ(dump(*tree), dump(*plain));
        for (std::uint32_t id = 0; id < tree->size(); ++id) EXPECT_EQ(tree->marks(id), 0) << id;
        // One before each folder is listed and each is finished: 4 × 4 folders and the root.
        ASSERT_EQ(snapshots.size(), 2u * 17);
        std::uint64_t root_bytes = 0;
        ExtensionGroups groups;  // brought up to each snapshot by the nodes it added
        for (std::size_t i = 0; i < snapshots.size(); ++i) {
            SCOPED_TRACE(i);
            const ScanTree& snapshot = *snapshots[i];
            EXPECT_EQ(dump(snapshot), published[i]);
            add_extension_groups(snapshot, i == 0 ? 0 : static_cast<std::uint32_t>(snapshots[i - 1]->size()), groups);
            EXPECT_EQ(largest_extensions(groups, 20), extension_breakdown(snapshot, 20));
            ASSERT_LE(snapshot.size(), tree->size());
            EXPECT_NE(snapshot.marks(ScanTree::root_id) & node_mark::unfinished, 0);
            EXPECT_GE(snapshot.logical_bytes(ScanTree::root_id), root_bytes);
            root_bytes = snapshot.logical_bytes(ScanTree::root_id);
            for (std::uint32_t id = 0; id < snapshot.size(); ++id) {
                const NodeView part = snapshot.node(id), whole = tree->node(id);
                ASSERT_EQ(part.name, whole.name) << id;
                ASSERT_EQ(part.parent, whole.parent) << id;
                ASSERT_EQ(part.kind, whole.kind) << id;
                if (!(snapshot.marks(id) & node_mark::unfinished)) {
                    EXPECT_EQ(part.logical_bytes, whole.logical_bytes) << id;
                    EXPECT_EQ(part.file_count, whole.file_count) << id;
                    EXPECT_EQ(part.directory_count, whole.directory_count) << id;
                    EXPECT_EQ(part.child_count, whole.child_count) << id;
                } else {
                    EXPECT_EQ(part.kind, NodeKind::directory) << id;
                    EXPECT_LE(part.logical_bytes, whole.logical_bytes) << id;
                    EXPECT_LE(part.file_count, whole.file_count) << id;
                    EXPECT_LE(part.child_count, whole.child_count) << id;
                }
            }
        }
        EXPECT_LT(snapshots.front()->size(), tree->size());
        EXPECT_LT(snapshots.front()->logical_bytes(ScanTree::root_id), tree->logical_bytes(ScanTree::root_id));
        EXPECT_EQ(root_bytes, tree->logical_bytes(ScanTree::root_id));  // the last one: every folder walked
    }
}

TEST(Walker, CancelBeforeTheWalkKeepsOnlyTheRoot) {
    TempTree t;
    t.dir("sub");
    t.file("sub/x", "x");
    CancelFlag cancel{true};
    Recorder r;
    auto tree = scan(t.path(), defaults, &cancel, r.sink());
    ASSERT_TRUE(tree.has_value());
    EXPECT_EQ(tree->size(), 1u);
    EXPECT_TRUE(tree->cancelled());
    EXPECT_EQ(r.lines.size(), 2u);
    EXPECT_TRUE(r.lines.back().starts_with(R"({"type":"cancelled")"));
    EXPECT_EQ(tree->summary().directory_count, 1u);
    expect_consistent(*tree, r.lines);
}

TEST(Walker, CancelDuringAListingStopsThereForAnyThreadCount) {
    TempTree t;
    for (int i = 0; i < 5; ++i) {
        t.dir("d" + std::to_string(i));
        for (int j = 0; j < 4; ++j) t.file("d" + std::to_string(i) + "/f" + std::to_string(j), std::string(j + 1, 'x'));
    }
    for (unsigned threads : {1u, 2u, 4u}) {
        for (std::size_t stop_after : {1u, 3u, 7u, 12u}) {
            CancelFlag cancel{false};
            Recorder r;
            ProgressSink sink = [&](const ScanEvent& e) {
                r.lines.push_back(json::to_json(e));
                if (std::holds_alternative<event::Progress>(e) && std::get<event::Progress>(e).entries_scanned == stop_after) {
                    cancel.store(true);
                }
            };
            auto tree = scan(t.path(), defaults, &cancel, sink, WalkConfig{threads});
            ASSERT_TRUE(tree.has_value());
            EXPECT_TRUE(tree->cancelled());
            EXPECT_EQ(tree->size(), stop_after + 1) << threads << " " << stop_after;
            expect_consistent(*tree, r.lines);
            // Every directory holds totals over what was recorded below it.
            std::uint64_t files = 0;
            for (std::uint32_t id = 0; id < tree->size(); ++id) files += tree->kind(id) == NodeKind::file;
            EXPECT_EQ(tree->summary().file_count, files);
            // The root's walk never ended, and a folder not marked unfinished holds all it has.
            EXPECT_TRUE(tree->marks(0) & node_mark::unfinished);
            for (std::uint32_t id = 1; id < tree->size(); ++id) {
                if (tree->kind(id) == NodeKind::directory && !(tree->marks(id) & node_mark::unfinished)) {
                    EXPECT_EQ(tree->node(id).child_count, 4u) << threads << " " << stop_after << " node " << id;
                }
            }
        }
    }
}

#ifndef _WIN32
// Runs `body` in a child process once `prepare` has set it up, and returns what it printed.
std::string run_in_child(const std::function<bool()>& prepare, const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (!prepare()) _exit(3);
        std::string out = body();
        if (::write(fds[1], out.data(), out.size()) < 0) _exit(4);
        _exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
    return out;
}

// Runs `body` in a child process without root's privileges (permission bits stop root), and
// returns what it printed.
std::string run_unprivileged(const std::function<std::string()>& body) {
    return run_in_child(
        [] { return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0); },
        body);
}

std::string scan_report(const std::string& root, unsigned threads) {
    Recorder r;
    auto tree = scan(root, defaults, nullptr, r.sink(), WalkConfig{threads});
    if (!tree) return tree.error().text();
    std::string out;
    for (const auto& line : r.lines) out += line + "\n";
    return out;
}

TEST(Walker, UnreadableDirectoriesAndEntriesBecomeEntryErrors) {
    TempTree t;
    t.dir("locked");
    t.file("locked/secret", "s");
    t.dir("listable");  // readable but not searchable: listed, but no metadata for its entries
    t.file("listable/item", "i");
    t.file("ok", "12");
    ::chmod(t.path("locked").c_str(), 0);
    ::chmod(t.path("listable").c_str(), 0444);
    for (unsigned threads : {1u, 2u}) {
        std::string report = run_unprivileged([&] { return scan_report(t.path(), threads); });
        EXPECT_NE(report.find(R"({"type":"error","path":")" + t.path("locked") +
                              R"j(","message":"Permission denied (os error 13)"})j"), std::string::npos) << report;
        EXPECT_NE(report.find(R"({"type":"error","path":")" + t.path("listable/item") +
                              R"j(","message":"Permission denied (os error 13)"})j"), std::string::npos) << report;
        EXPECT_NE(report.find(R"("totalLogicalBytes":2,)"), std::string::npos) << report;
        EXPECT_NE(report.find(R"("fileCount":1,"directoryCount":3,"symlinkCount":0,"errorCount":2,"cancelled":false)"),
                  std::string::npos) << report;
    }
}

TEST(Walker, RootThatCannotBeListed) {
    TempTree t;
    t.dir("closed");
    t.file("closed/x", "x");
    ::chmod(t.path("closed").c_str(), 0);
    std::string report = run_unprivileged([&] { return scan_report(t.path("closed"), 1); });
    std::string summary = R"({"root":")" + t.path("closed") +
                          R"(","totalLogicalBytes":0,"totalAllocatedBytes":)";
    std::istringstream lines(report);
    std::vector<std::string> events;
    for (std::string line; std::getline(lines, line);) events.push_back(line);
    ASSERT_EQ(events.size(), 3u) << report;
    EXPECT_EQ(events[0], R"({"type":"started","root":")" + t.path("closed") + R"("})");
    EXPECT_EQ(events[1], R"({"type":"error","path":")" + t.path("closed") + R"j(","message":"Permission denied (os error 13)"})j");
    EXPECT_TRUE(events[2].starts_with(R"({"type":"completed","summary":)" + summary)) << events[2];
    EXPECT_NE(events[2].find(R"("fileCount":0,"directoryCount":1,"symlinkCount":0,"errorCount":1)"), std::string::npos);
}

// Each named folder's record as the queries give it, one "name<TAB>json" line each, from a walk
// run without root's privileges.
std::string records_of(const std::string& root, const std::set<std::string>& names) {
    auto tree = scan(root, defaults, nullptr, {}, WalkConfig{1});
    if (!tree) return tree.error().text();
    std::string out;
    for (std::uint32_t id = 0; id < tree->size(); ++id) {
        const std::string name(tree->name(id));
        if (id == ScanTree::root_id || names.contains(name))
            out += (id == ScanTree::root_id ? std::string("(root)") : name) + "\t" + json::to_json(node_info(*tree, id).value()) + "\n";
    }
    return out;
}

// A folder that could not be read, or not completely (listed but not searchable), carries its
// error, and it and every folder above it say that something below is missing.
TEST(Walker, FoldersNotReadCompletelyAreMarkedUpToTheRoot) {
    TempTree t;
    for (const char* folder : {"locked", "listable", "deep/inner/closed", "ok"}) t.dir(folder);
    t.file("locked/secret", "s");
    t.file("listable/item", "i");  // readable but not searchable: listed, nothing more
    t.file("deep/inner/closed/x", "x");
    t.file("ok/fine", "12");
    for (const char* folder : {"locked", "deep/inner/closed"}) ::chmod(t.path(folder).c_str(), 0);
    ::chmod(t.path("listable").c_str(), 0444);
    const std::string denied = "Permission denied (os error 13)";
    struct Case { std::string name; std::optional<std::string> error; bool incomplete; };
    const Case cases[] = {
        {"(root)", std::nullopt, true}, {"locked", denied, true}, {"listable", denied, true}, {"deep", std::nullopt, true},
        {"inner", std::nullopt, true},  {"closed", denied, true}, {"ok", std::nullopt, false},
    };
    std::set<std::string> names;
    for (const Case& c : cases) names.insert(c.name);
    const std::string report = run_unprivileged([&] { return records_of(t.path(), names); });
    std::map<std::string, rapidjson::Document> records;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << report;
        records[line.substr(0, tab)].Parse(line.substr(tab + 1).c_str());
    }
    for (const Case& c : cases) {
        ASSERT_TRUE(records.contains(c.name)) << c.name << "\n" << report;
        const rapidjson::Document& record = records[c.name];
        if (c.error) {
            ASSERT_TRUE(record["errorText"].IsString()) << c.name;
            EXPECT_EQ(record["errorText"].GetString(), *c.error) << c.name;
        } else {
            EXPECT_TRUE(record["errorText"].IsNull()) << c.name;
        }
        // Written only when true.
        EXPECT_EQ(record.HasMember("incompleteBelow"), c.incomplete) << c.name;
        if (c.incomplete && record.HasMember("incompleteBelow")) {
            EXPECT_TRUE(record["incompleteBelow"].GetBool()) << c.name;
        }
    }

    // A root that cannot be listed carries its error, as every unreadable folder does.
    const std::string root = run_unprivileged([&] { return records_of(t.path("locked"), {}); });
    EXPECT_NE(root.find(R"j("errorText":"Permission denied (os error 13)","incompleteBelow":true})j"), std::string::npos) << root;
}

TEST(Walker, StayOnFilesystemDoesNotEnterOtherDevices) {
    // /dev usually holds mount points of other file systems (pts, shm).
    struct stat dev, pts;
    if (::stat("/dev", &dev) != 0 || ::stat("/dev/pts", &pts) != 0 || dev.st_dev == pts.st_dev) {
        GTEST_SKIP() << "no mount point below /dev";
    }
    for (bool stay : {true, false}) {
        ScanOptions options = defaults;
        options.stay_on_filesystem = stay;
        auto tree = scan("/dev", options);
        ASSERT_TRUE(tree.has_value());
        std::uint64_t pts_children = 0;
        SkipReason pts_skipped = SkipReason::none;
        for (std::uint32_t id = 1; id < tree->size(); ++id) {
            if (tree->node(id).parent == 0u && tree->name(id) == "pts") {
                pts_children = tree->node(id).child_count;
                pts_skipped = tree->skip_reason(id);
            }
        }
        // devpts is a kernel file system: never entered below the root, whatever the option.
        EXPECT_EQ(pts_children, 0u);
        EXPECT_EQ(pts_skipped, SkipReason::kernel_filesystem) << stay;
    }
}

#endif

#ifndef _WIN32
// Swaps a folder on the way to the next one the walk reads for a link, once the folder it is in
// has been listed: on one thread, a folder's subfolders are read only after that.
class SwapOnTheWay final : public WalkObserver {
public:
    SwapOnTheWay(std::string listed, std::string folder, std::string link)
        : listed_(std::move(listed)), folder_(std::move(folder)), link_(std::move(link)) {}
    void directory_listed(const ScanTree& tree, std::uint32_t id) override {
        if (swapped || tree.node_path(id).value() != listed_) return;
        swapped = ::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE) == 0;
    }
    void directory_finished(const ScanTree&, std::uint32_t) override {}
    bool swapped = false;

private:
    std::string listed_, folder_, link_;
};

// Past the folders the walk holds open, a folder is opened from a held ancestor by the names
// below it: one of them turned into a link to a folder elsewhere after it was listed must not
// lead the walk there; the folder is an error of the tree, and the walk goes on.
TEST(Walker, AFolderOnTheWaySwappedForALinkPastTheHeldFoldersIsNotFollowed) {
    TempTree t;
    // 70 levels, each with a folder beside the next level that the walk reads after it (a folder
    // stays held while a folder below it is unread): the next level's name is drawn until it is
    // not the last in the listing's order.
    std::vector<std::string> chain;
    std::string level = "walked";
    for (int depth = 0; depth < 70; ++depth) {
        t.dir(level + "/a");
        t.dir(level + "/z");
        for (int draw = 0;; ++draw) {
            ASSERT_LT(draw, 64);
            const std::string name = "l" + std::to_string(depth) + "-" + std::to_string(draw);
            t.dir(level + "/" + name);
            if (listing_order(t.path(level)).back() != name) {
                chain.push_back(name);
                break;
            }
            fs::remove(t.path(level + "/" + name));
        }
        level += "/" + chain.back();
    }
    // What the link leads to, outside the walked folder: the same names, and a file the walk
    // must not list.
    t.dir("elsewhere/" + chain[67] + "/" + chain[68]);
    t.file("elsewhere/" + chain[67] + "/" + chain[68] + "/secret");
    ASSERT_TRUE(t.link(t.path("elsewhere"), "swap-in"));
    const auto down_to = [&](int last) {
        std::string path = t.path("walked");
        for (int depth = 0; depth <= last; ++depth) path += "/" + chain[static_cast<std::size_t>(depth)];
        return path;
    };
    SwapOnTheWay swap(down_to(67), down_to(66), t.path("swap-in"));
    WalkConfig config;
    config.read_threads = 1;
    config.observer = &swap;
    auto tree = scan(t.path("walked"), defaults, nullptr, {}, config);
    ASSERT_TRUE(tree.has_value());
    ASSERT_TRUE(swap.swapped);
    EXPECT_FALSE(tree->cancelled());
    EXPECT_FALSE(node_names(*tree).contains("secret"));
    EXPECT_TRUE(std::ranges::any_of(tree->errors(), [&](const EntryError& error) { return error.path == down_to(68); }));
}
#endif

// Folders nested `levels` deep below `root` under names of `name_length` characters, a 1 MiB
// file at the bottom and, with `beside`, a folder on either side of each level holding a 3-byte
// file. Their paths are longer than the system resolves at once (4,096 bytes on Linux), so they
// are made relative to their parents (extended-length paths on Windows). False where the system
// cannot make them.
struct Nested {
    std::string label;
    int levels;
    std::size_t name_length;
    bool beside;

    std::uint64_t files() const { return 1 + (beside ? 2 * levels : 0); }
    std::uint64_t folders() const { return 1 + levels + (beside ? 2 * levels : 0); }
    std::uint64_t bytes() const { return (1u << 20) + (beside ? 3 * 2 * levels : 0); }
};

std::string level_name(const Nested& nested, int level) {
    std::string name = std::to_string(level);
    return name + std::string(nested.name_length - name.size(), 'n');
}

#ifdef _WIN32
bool make_nested(const std::string& root, const Nested& nested) {
    auto write = [](const std::wstring& path, std::size_t size) {
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const std::string content(size, 'x');
        DWORD written = 0;
        const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(size), &written, nullptr);
        CloseHandle(file);
        return ok && written == size;
    };
    std::wstring folder = detail::extended_path(root);
    for (int level = 0; level < nested.levels; ++level) {
        if (nested.beside) {
            for (const wchar_t* side : {L"\\a-side", L"\\z-side"}) {
                if (!CreateDirectoryW((folder + side).c_str(), nullptr) || !write(folder + side + L"\\f", 3)) return false;
            }
        }
        folder += L'\\' + detail::to_wide(level_name(nested, level));
        if (!CreateDirectoryW(folder.c_str(), nullptr)) return false;
    }
    return write(folder + L"\\big", 1u << 20);
}

// The extended-length paths take what fs::remove_all cannot: the folders go bottom up.
void remove_nested(const std::string& root, const Nested& nested) {
    std::vector<std::wstring> folders{detail::extended_path(root)};
    for (int level = 0; level < nested.levels; ++level)
        folders.push_back(folders.back() + L'\\' + detail::to_wide(level_name(nested, level)));
    DeleteFileW((folders.back() + L"\\big").c_str());
    for (std::size_t i = folders.size(); i-- > 1;) {
        for (const wchar_t* side : {L"\\a-side", L"\\z-side"}) {
            DeleteFileW((folders[i - 1] + side + L"\\f").c_str());
            RemoveDirectoryW((folders[i - 1] + side).c_str());
        }
        RemoveDirectoryW(folders[i].c_str());
    }
}
#else
bool make_nested(const std::string& root, const Nested& nested) {
    auto write = [](int folder, const char* name, std::size_t size) {
        const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const std::string content(size, 'x');
        const bool ok = ::write(fd, content.data(), size) == static_cast<ssize_t>(size);
        ::close(fd);
        return ok;
    };
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool made = folder >= 0;
    for (int level = 0; made && level < nested.levels; ++level) {
        if (nested.beside) {
            for (const char* side : {"a-side", "z-side"}) {
                const int side_folder = ::mkdirat(folder, side, 0755) == 0 ? ::openat(folder, side, O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
                made = made && side_folder >= 0 && write(side_folder, "f", 3);
                if (side_folder >= 0) ::close(side_folder);
            }
        }
        const std::string name = level_name(nested, level);
        const int next = ::mkdirat(folder, name.c_str(), 0755) == 0 ? ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(folder);
        folder = next;
        made = made && folder >= 0;
    }
    made = made && write(folder, "big", 1u << 20);
    if (folder >= 0) ::close(folder);
    return made;
}

// Lets the process open `more` descriptors beyond those it holds, and no more. The limit bounds
// their numbers and a new one takes the lowest free number, so it is set where `more` numbers
// below it are free (one more once the listing of open descriptors is closed).
bool limit_descriptors(std::size_t more) {
    std::set<rlim_t> open;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) open.insert(std::stoul(entry.path().filename().string()));
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    limit.rlim_cur = 0;
    for (std::size_t free = 0; free < more; ++limit.rlim_cur) free += !open.contains(limit.rlim_cur);
    return limit.rlim_cur <= limit.rlim_max && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}
#endif

// A walk's totals and its first error, if any.
std::string totals(const std::string& root, unsigned threads) {
    auto tree = scan(root, defaults, nullptr, {}, WalkConfig{threads});
    if (!tree) return tree.error().text();
    const ScanSummary s = tree->summary();
    std::string out = std::to_string(s.file_count) + " files, " + std::to_string(s.directory_count) + " folders, " +
                      std::to_string(s.total_logical_bytes) + " bytes";
    if (!tree->errors().empty()) out += ", " + std::to_string(tree->errors().size()) + " errors: " + tree->errors()[0].message;
    return out;
}

TEST(Walker, FoldersDeeperThanAPathCanNameAreCounted) {
    const Nested cases[] = {
        // Within what wine's own Unix paths can reach, far beyond Windows' 260 characters.
        {"15 folders of 200-character names", 15, 200, false},
        {"25 folders of 200-character names", 25, 200, false},
        // More levels than the walk holds open: the deepest are opened from a held ancestor, by
        // a relative path itself too long to be resolved at once.
        {"150 such folders with folders beside each", 150, 200, true},
    };
    for (const Nested& c : cases) {
        TempTree t;
#ifdef _WIN32
        // Removed before the temporary tree, whose fs::remove_all cannot reach folders this deep.
        const std::unique_ptr<const Nested, std::function<void(const Nested*)>> removed(
            &c, [&](const Nested* nested) { remove_nested(t.path(), *nested); });
#endif
        if (!make_nested(t.path(), c)) GTEST_SKIP() << "this system (wine) cannot make a path this long: " << c.label;
        const std::string expected = std::to_string(c.files()) + " files, " + std::to_string(c.folders()) + " folders, " +
                                     std::to_string(c.bytes()) + " bytes";
        for (unsigned threads : {1u, 2u, 4u}) {
#ifdef _WIN32
            EXPECT_EQ(totals(t.path(), threads), expected) << c.label << ", " << threads << " threads";
#else
            // However deep the tree, the walk holds a bounded number of descriptors: the held
            // folders, and two at most for each thread that reads.
            const std::size_t readers = threads > 1 ? threads + 1 : 1;
            const std::string report = run_in_child([&] { return limit_descriptors(detail::max_held_directories + 2 * readers); },
                                                    [&] { return totals(t.path(), threads); });
            EXPECT_EQ(report, expected) << c.label << ", " << threads << " threads";
#endif
        }
    }
}

}  // namespace
}  // namespace corvane
