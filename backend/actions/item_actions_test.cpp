// reveal_item, open_item and trash_item through the dispatcher, on the real trash (in the
// temporary XDG_DATA_HOME the test main sets up) and the real opener (which, without a session
// bus or any registered application, must fail readably and at once).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "backend/actions/trash_items.hpp"
#include "backend/registry/scan_runs.hpp"
#include "backend/testing/system_fixtures_linux.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// XDG_DATA_HOME must be set before this is called, since a path cannot be made from the null that
// getenv would give.
fs::path trash_folder() { return fs::path(std::getenv("XDG_DATA_HOME")) / "Trash"; }

// The id of the node at `relative` (components separated by '/') below the scan's root.
std::uint32_t node_id(const Backend& backend, const std::string& scan_id, const std::string& relative) {
    // Goes down one level per component: for "sub/inner.txt" it finds "sub" among the children of
    // node 0, then "inner.txt" among the children of that id. An empty path gives 0, the root. A
    // missing component is recorded as a failure and the last id found is kept, so the result
    // means nothing then.
    std::uint32_t id = 0;
    std::stringstream components(relative);
    std::string name;
    while (std::getline(components, name, '/')) {
        const CommandResult page = backend.call(
            "get_children", R"({"scan_id":")" + scan_id + R"(","node_id":)" + std::to_string(id) +
                                R"(,"sort":["name","asc"],"offset":0,"limit":5000})");
        bool found = false;
        const auto listed = parse(page.body);
        for (const auto& item : listed["items"].GetArray()) {
            if (name == item["name"].GetString()) {
                id = item["id"].GetUint();
                found = true;
            }
        }
        if (!found) ADD_FAILURE() << "no node " << relative;
    }
    return id;
}

// Names the item by its id alone. Tests that need the path guard build their own arguments with
// expected_path.
CommandResult item_call(const Backend& backend, std::string_view command, const std::string& scan_id,
                        std::uint32_t node) {
    return backend.call(command, R"({"scan_id":")" + scan_id + R"(","node_id":)" + std::to_string(node) + "}");
}

// Gives the complete text of an error answer, with the message quoted and escaped, so that tests
// can compare whole bodies and notice a changed kind as well as a changed message.
std::string error_json(std::string_view kind, const std::string& message) {
    return R"({"kind":")" + std::string(kind) + R"(","message":{"message":)" + json_string(message) + "}}";
}

class TrashItem : public ::testing::Test {
protected:
    // Builds a scanned folder "ab" with its neighbours "outside" and "abc" beside it, and links in
    // it that lead to both. The name "ab" is a text prefix of "abc", so a containment check that
    // compared bare prefixes would take the sibling for a part of the root. SetUp leaves the trash
    // folder alone, so tests that look for a fixed name there use names that no other test here
    // trashes.
    void SetUp() override {
        // Made canonical because the tests compare messages as text, and a scan's root is
        // canonical as well.
        root_ = fs::canonical(dir_.path()) / "ab";
        write_file(root_ / "keep.txt", "keep");
        write_file(root_ / "sub" / "inner.txt", "inner content");
        write_file(root_ / "folder" / "a" / "b.txt", "b");
        write_file(root_ / "gone.txt", "soon gone");
        write_file(dir_ / "outside" / "secret.txt", "secret");
        write_file(dir_ / "abc" / "x.txt", "sibling with a common prefix");
        fs::create_symlink(dir_ / "outside" / "secret.txt", root_ / "link_out");
        fs::create_symlink(dir_ / "abc" / "x.txt", root_ / "link_prefix");
        fs::create_directory_symlink(dir_ / "outside", root_ / "linkdir");
        scan_id_ = backend_.scan(root_);
        // Following links gives this scan nodes below "linkdir", whose paths start with the root
        // while the files lie outside it. The other scan has "linkdir" only as a link.
        followed_scan_id_ = backend_.scan(root_, /*follow_symlinks=*/true);
    }

    std::string status_json() const {
        return backend_.call("get_scan_summary", R"({"scan_id":")" + scan_id_ + R"("})").body;
    }

    TempDir dir_;
    fs::path root_;
    Backend backend_;
    std::string scan_id_;
    std::string followed_scan_id_;
};

TEST_F(TrashItem, MovesTheItemToTheTrashAndMarksTheScanStale) {
    // Taken before the move, as the baseline for the comparison of the whole status below.
    const std::string before = status_json();
    const std::uint32_t inner = node_id(backend_, scan_id_, "sub/inner.txt");
    const CommandResult result = item_call(backend_, "trash_item", scan_id_, inner);
    ASSERT_EQ(result.kind, CommandResult::Kind::ok) << result.body;

    EXPECT_FALSE(fs::exists(root_ / "sub" / "inner.txt"));
    // A freedesktop trash keeps the item under "files" and its original path under "info", in a
    // file with the same name plus ".trashinfo".
    EXPECT_EQ(read_file(trash_folder() / "files" / "inner.txt"), "inner content");
    const std::string info = read_file(trash_folder() / "info" / "inner.txt.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
    EXPECT_NE(info.find("Path=" + (root_ / "sub" / "inner.txt").string()), std::string::npos) << info;

    // Same status and totals, now stale; the tree still lists the item.
    auto answered = parse(result.body);
    auto expected = parse(before);
    EXPECT_FALSE(expected["stale"].GetBool());
    // Changing this one field in the old answer and comparing the whole documents makes any other
    // difference, such as a changed total, fail the test.
    expected["stale"].SetBool(true);
    EXPECT_TRUE(answered == expected) << result.body;
    EXPECT_EQ(status_json(), result.body);
    // The tree is what the scan saw and is not edited by a move, so ids the page already holds
    // keep their meaning.
    EXPECT_EQ(node_id(backend_, scan_id_, "sub/inner.txt"), inner);

    // The second time the item is already in the trash, and is said to be.
    EXPECT_EQ(item_call(backend_, "trash_item", scan_id_, inner).body,
              error_json("trash", (root_ / "sub" / "inner.txt").string() + " is already in the trash"));
}

TEST_F(TrashItem, MovesAFolderWithEverythingBelowIt) {
    // The folder goes as one item: it has a single info file, and what is below it keeps its place
    // inside.
    const CommandResult result = item_call(backend_, "trash_item", scan_id_, node_id(backend_, scan_id_, "folder"));
    ASSERT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
    EXPECT_FALSE(fs::exists(root_ / "folder"));
    EXPECT_EQ(read_file(trash_folder() / "files" / "folder" / "a" / "b.txt"), "b");
    EXPECT_TRUE(fs::exists(trash_folder() / "info" / "folder.trashinfo"));
}

TEST_F(TrashItem, RefusesEverythingOutsideTheRootAndMovesNothing) {
    // Removed after the scans in SetUp, so the node can still be found while its path no longer
    // resolves.
    fs::remove(root_ / "gone.txt");
    const std::uint32_t gone = node_id(backend_, scan_id_, "gone.txt");
    // Far above the handful of nodes this fixture has, yet a valid number, so the lookup in the
    // tree is what fails.
    const std::uint32_t beyond = 100000;
    struct Case {
        std::string scan_id;
        std::uint32_t node;
        std::string answer;
    };
    // Each case stops at a different check of checked_trash_item. The followed
    // "linkdir/secret.txt" gets furthest: its node exists and its path can be reached, and only
    // resolving the link shows that it lies outside the root.
    const Case cases[] = {
        {scan_id_, 0, error_json("unsafePath", "refusing to trash the scan root")},
        {followed_scan_id_, 0, error_json("unsafePath", "refusing to trash the scan root")},
        {scan_id_, beyond, error_json("invalidNode", "node 100000 does not exist in this scan")},
        // Deleted since the scan: out of reach, not outside the root.
        {scan_id_, gone, error_json("io", (root_ / "gone.txt").string() + " cannot be reached: No such file or directory (os error 2)")},
        {followed_scan_id_, node_id(backend_, followed_scan_id_, "linkdir/secret.txt"),
         error_json("unsafePath", (root_ / "linkdir" / "secret.txt").string() + " is outside the scanned root")},
        {"unknown", 1, R"({"kind":"scanNotFound","message":{"scan_id":"unknown"}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(item_call(backend_, "trash_item", c.scan_id, c.node).body, c.answer);
    EXPECT_TRUE(fs::exists(root_));
    EXPECT_TRUE(fs::exists(dir_ / "outside" / "secret.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "abc" / "x.txt"));
    EXPECT_TRUE(fs::is_symlink(root_ / "link_out"));
    // A refusal must not mark the scan stale, since nothing on disk was changed by it.
    EXPECT_FALSE(parse(status_json())["stale"].GetBool());
}

// A link stands inside the root wherever it leads: the link goes to the trash, its target stays.
TEST_F(TrashItem, ALinkIsTrashedItselfWhereverItLeads) {
    // "linkdir" comes last and leads to the folder holding the first link's target, so the final
    // read also shows that this folder was not emptied.
    const std::pair<const char*, fs::path> links[] = {
        {"link_out", dir_ / "outside" / "secret.txt"},
        {"link_prefix", dir_ / "abc" / "x.txt"},
        {"linkdir", dir_ / "outside"},
    };
    for (const auto& [name, target] : links) {
        const CommandResult result = item_call(backend_, "trash_item", scan_id_, node_id(backend_, scan_id_, name));
        ASSERT_EQ(result.kind, CommandResult::Kind::ok) << name << ": " << result.body;
        // Looks at the link itself, so that a link left in place could not pass for a moved one
        // because its target is missing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / name))) << name;
        // The entry in the trash must still be a link; a copy of the target would be a plain file
        // or folder.
        EXPECT_TRUE(fs::is_symlink(trash_folder() / "files" / name)) << name;
        EXPECT_TRUE(fs::exists(target)) << name;
    }
    EXPECT_EQ(read_file(dir_ / "outside" / "secret.txt"), "secret");
}

// The scan records its root's identity: a root swapped for another folder since (one with the
// same names in it) is never acted in, by a single trash or a list.
TEST_F(TrashItem, ARootSwappedSinceTheScanIsNeverActedIn) {
    const std::uint32_t keep = node_id(backend_, scan_id_, "keep.txt");
    // The old folder is renamed, not deleted, so its inode stays in use and the new folder cannot
    // be given the same identity. With the same names in place the path checks pass, and only the
    // recorded identity tells the two apart.
    fs::rename(root_, dir_ / "ab.old");
    write_file(root_ / "keep.txt", "another keep");
    // The words after "to the trash: " are open_root's own reason, passed on through the platform
    // and the command.
    const std::string reason = "cannot move " + (root_ / "keep.txt").string() + " to the trash: the scanned root " +
                               root_.string() + " is no longer the folder that was scanned";
    EXPECT_EQ(item_call(backend_, "trash_item", scan_id_, keep).body, error_json("trash", reason));
    // The list command reports the refusal within the item's result, with the same message that
    // the single command gives.
    const CommandResult batch = backend_.call(
        "trash_items", R"({"scan_id":")" + scan_id_ + R"(","items":[{"node_id":)" + std::to_string(keep) +
                           R"(,"expected_path":)" + json_string((root_ / "keep.txt").string()) + "}]}");
    EXPECT_EQ(parse(batch.body)["results"][0]["error"]["message"]["message"].GetString(), reason) << batch.body;
    EXPECT_EQ(read_file(root_ / "keep.txt"), "another keep");
    EXPECT_EQ(read_file(dir_ / "ab.old" / "keep.txt"), "keep");
}

// Makes a folder refuse changes, even to root (the immutable flag) and to its owner (no write bit).
class LockedFolder {
public:
    // The permissions come first, because a folder that already has the immutable flag refuses a
    // change of mode.
    explicit LockedFolder(fs::path path) : path_(std::move(path)) {
        fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
        set_immutable(true);
    }
    ~LockedFolder() {
        // The flag must go before the permissions are restored. While it is set the change of mode
        // fails, and the folder could not be cleaned up afterwards.
        set_immutable(false);
        fs::permissions(path_, fs::perms::owner_all);
    }
    // Tries to create a file instead of relying on the calls in the constructor: the flag needs a
    // privilege and a file system that knows it, and the mode bits alone do not hold back root.
    // Any failure to create the file counts as locked.
    bool locked() const {
        const fs::path probe = path_ / ".probe";
        const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
        if (fd < 0) return true;
        ::close(fd);
        fs::remove(probe);
        return false;
    }

private:
    void set_immutable(bool on) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        // Reads the current flags first and changes a single bit, so the folder's other flags are
        // kept. A file system without these flags is passed over silently, and locked() then tells
        // whether the folder is protected.
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            (void)ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    fs::path path_;
};

TEST_F(TrashItem, AFailingTrashAnswersTrashAndLeavesTheScanAsItWas) {
    const std::uint32_t inner = node_id(backend_, scan_id_, "sub/inner.txt");
    // Moving a file away changes the folder that holds it, so locking "sub" is enough to stop the
    // move. The lock is a local of the test and ends before the fixture's temporary folder is
    // removed.
    const LockedFolder locked(root_ / "sub");
    if (!locked.locked()) GTEST_SKIP() << "this file system lets every change through";
    const CommandResult result = item_call(backend_, "trash_item", scan_id_, inner);
    ASSERT_EQ(result.kind, CommandResult::Kind::error) << result.body;
    const auto error = parse(result.body);
    EXPECT_STREQ(error["kind"].GetString(), "trash");
    // The wording comes from the system and may differ, so the test only asks that there is some.
    EXPECT_FALSE(std::string(error["message"]["message"].GetString()).empty());
    EXPECT_TRUE(fs::exists(root_ / "sub" / "inner.txt"));
    EXPECT_FALSE(parse(status_json())["stale"].GetBool());
}

TEST_F(TrashItem, RevealAndOpenWithoutADesktopFailAsIo) {
    const std::uint32_t keep = node_id(backend_, scan_id_, "keep.txt");
    for (std::string_view command : {"reveal_item", "open_item"}) {
        // Node 0 is included because the root may be revealed and opened like any item; only the
        // trash refuses it.
        for (std::uint32_t node : {0u, keep}) {
            const CommandResult result = item_call(backend_, command, scan_id_, node);
            ASSERT_EQ(result.kind, CommandResult::Kind::error) << result.body;
            const auto error = parse(result.body);
            EXPECT_STREQ(error["kind"].GetString(), "io");
            const std::string message = error["message"]["message"].GetString();
            const std::string path = node == 0 ? root_.string() : (root_ / "keep.txt").string();
            EXPECT_NE(message.find(path), std::string::npos) << message;
        }
    }
    // With the file gone the answer must name the missing file, not the missing desktop, so the
    // exact message is compared here.
    fs::remove(root_ / "keep.txt");
    const auto vanished = parse(item_call(backend_, "reveal_item", scan_id_, keep).body);
    EXPECT_STREQ(vanished["kind"].GetString(), "io");
    EXPECT_EQ(vanished["message"]["message"].GetString(),
              "cannot reveal " + (root_ / "keep.txt").string() + ": No such file or directory (os error 2)");
}

// The path the user was shown guards every item command: a node id of another scan, or of the
// same folder before a refresh, names another entry, and then nothing at all is done.
TEST_F(TrashItem, APathOtherThanTheOneShownTouchesNothing) {
    const std::uint32_t keep = node_id(backend_, scan_id_, "keep.txt");
    const std::string keep_path = (root_ / "keep.txt").string();
    // This is the path of another item that does exist, so the refusal can only come from
    // comparing it with the node's own path.
    const std::string shown = (root_ / "sub" / "inner.txt").string();
    for (std::string_view command : {"trash_item", "reveal_item", "open_item"}) {
        const CommandResult result =
            backend_.call(command, R"({"scan_id":")" + scan_id_ + R"(","node_id":)" + std::to_string(keep) +
                                       R"(,"expected_path":)" + json_string(shown) + "}");
        EXPECT_EQ(result.body, error_json("invalidNode", "node " + std::to_string(keep) + " is " + keep_path +
                                                             ", not " + shown + ": nothing was done"))
            << command;
    }
    EXPECT_TRUE(fs::exists(root_ / "keep.txt"));
    // Checks the trash as well as the folder, since "nothing was done" must hold on both sides.
    EXPECT_FALSE(fs::exists(trash_folder() / "files" / "keep.txt"));
    EXPECT_NE(status_json().find(R"("stale":false)"), std::string::npos) << status_json();

    // The path shown is the node's: the item goes. A wrongly typed path is the argument's fault.
    const CommandResult trashed =
        backend_.call("trash_item", R"({"scan_id":")" + scan_id_ + R"(","node_id":)" + std::to_string(keep) +
                                        R"(,"expected_path":)" + json_string(keep_path) + "}");
    ASSERT_EQ(trashed.kind, CommandResult::Kind::ok) << trashed.body;
    EXPECT_FALSE(fs::exists(root_ / "keep.txt"));
    // The number is refused while the arguments are read, before any lookup, and the answer is
    // plain text instead of an error object.
    EXPECT_EQ(backend_.call("trash_item", R"({"scan_id":")" + scan_id_ + R"(","node_id":1,"expected_path":7})").body,
              "invalid args `expected_path` for command `trash_item`: invalid type: integer `7`, expected a string");
}

TEST_F(TrashItem, ItemCommandsNameTheirLookupFailures) {
    for (std::string_view command : {"reveal_item", "open_item", "trash_item"}) {
        EXPECT_EQ(item_call(backend_, command, "missing", 1).body,
                  R"({"kind":"scanNotFound","message":{"scan_id":"missing"}})");
        // 4000000000 is above the signed 32-bit limit of 2147483647 but fits an unsigned one, so
        // the id must come back in the message unchanged and not as a negative number.
        EXPECT_EQ(item_call(backend_, command, scan_id_, 4000000000u).body,
                  error_json("invalidNode", "node 4000000000 does not exist in this scan"));
    }
    // The commands are sent after the scan's first post and before the gate is opened, so they
    // meet a scan that is known but not ready. Node 0 will do, because the scan's state is checked
    // before the node. The wait at the end lets the scan finish before the fixture is torn down.
    auto gate = std::make_shared<GateChannel>();
    const std::string running = backend_.start(root_, gate);
    ASSERT_TRUE(gate->wait_for_first_post());
    for (std::string_view command : {"reveal_item", "open_item", "trash_item"})
        EXPECT_EQ(item_call(backend_, command, running, 0).body,
                  R"({"kind":"scanNotReady","message":{"scan_id":")" + running + R"("}})");
    gate->open();
    ASSERT_TRUE(gate->wait_for_end());
}

// Both trash commands refuse a mount point and a folder holding one, each item alone: the plain
// items of the same list go, the mounts stay mounted and nothing is made inside them.
TEST(TrashMounts, EveryTrashCommandRefusesMountsItemByItem) {
    // Mounting a file system needs root, so other accounts skip the test.
    if (auto reason = root_only_reason()) GTEST_SKIP() << *reason;
    TempDir dir;
    const fs::path root = fs::canonical(dir.path()) / "root";
    write_file(root / "plain.txt", "plain");
    write_file(root / "single.txt", "single");
    // Declared after the temporary folder, so the mounts are destroyed before the folder that
    // holds their mount points.
    std::vector<std::unique_ptr<TestMount>> mounts;
    mounts.push_back(TestMount::tmpfs(root / "mnt", 0755));
    mounts.push_back(TestMount::tmpfs(root / "holder" / "inner", 0755));
    for (const auto& mount : mounts) ASSERT_TRUE(mount->mounted());
    // Written after the mount so that it lies in the mounted file system; a file written earlier
    // would be hidden beneath it.
    write_file(root / "mnt" / "kept.txt", "kept");
    Backend backend;
    const std::string scan_id = backend.scan(root);
    const std::string mount_reason = "it is a mount point";
    const std::string holder_reason = "a file system is mounted below it, at " + (root / "holder" / "inner").string();

    // An empty reason stands for an item that must go. It comes after the two refused ones, which
    // shows that a refusal does not hinder later calls.
    const struct {
        const char* name;
        std::string reason;
    } singles[] = {{"mnt", mount_reason}, {"holder", holder_reason}, {"single.txt", ""}};
    for (const auto& c : singles) {
        const CommandResult result = item_call(backend, "trash_item", scan_id, node_id(backend, scan_id, c.name));
        if (c.reason.empty()) {
            EXPECT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
            continue;
        }
        EXPECT_EQ(result.body, error_json("trash", "cannot move " + (root / c.name).string() + " to the trash: " + c.reason));
    }

    // The order of the names matters, because the results below are read by position: 0 for the
    // plain file, 1 for the mount point, 2 for the folder holding one.
    std::string items;
    for (const char* name : {"plain.txt", "mnt", "holder"})
        items += std::string(items.empty() ? "" : ",") + R"({"node_id":)" + std::to_string(node_id(backend, scan_id, name)) +
                 R"(,"expected_path":)" + json_string((root / name).string()) + "}";
    const CommandResult batch = backend.call("trash_items", R"({"scan_id":")" + scan_id + R"(","items":[)" + items + "]}");
    // The command as a whole succeeds although two of its three items are refused; each refusal
    // stands in its own result.
    ASSERT_EQ(batch.kind, CommandResult::Kind::ok) << batch.body;
    const auto answer = parse(batch.body);
    EXPECT_TRUE(answer["results"][0]["ok"]["trashId"].IsString()) << batch.body;
    EXPECT_EQ(answer["results"][1]["error"]["message"]["message"].GetString(),
              "cannot move " + (root / "mnt").string() + " to the trash: " + mount_reason);
    EXPECT_EQ(answer["results"][2]["error"]["message"]["message"].GetString(),
              "cannot move " + (root / "holder").string() + " to the trash: " + holder_reason);
    EXPECT_FALSE(fs::exists(root / "plain.txt"));
    EXPECT_EQ(read_file(root / "mnt" / "kept.txt"), "kept");
    // A freedesktop trash on another volume is a folder named ".Trash-" and the user id at its
    // top, and the test runs as root, whose id is 0. Finding it would mean that the refused call
    // had already written to the mount.
    EXPECT_FALSE(fs::exists(root / "mnt" / ".Trash-0"));
    EXPECT_TRUE(fs::is_directory(root / "holder" / "inner"));
}

// A platform that moves nothing and answers every item moved, doing `meanwhile` first: what the
// scan may undergo while a long batch is in the trash (released, its lock poisoned).
class MovingPlatform final : public Platform {
public:
    // Must be set before trash_all runs, as calling an empty std::function throws.
    std::function<void()> meanwhile;
    std::expected<void, std::string> reveal(const ItemLocation&) override { return {}; }
    std::expected<void, std::string> open(const ItemLocation&) override { return {}; }
    std::expected<TrashEntry, std::string> trash(const ItemLocation&) override { return TrashEntry{"/trash", "item", ""}; }
    // Gives one result per item, in order, since results are matched to items by position. All
    // entries are alike, so nothing in them tells one item from another.
    std::vector<std::expected<TrashEntry, std::string>> trash_all(std::span<const ItemLocation> items) override {
        meanwhile();
        return std::vector<std::expected<TrashEntry, std::string>>(items.size(), TrashEntry{"/trash", "item", ""});
    }
    // Hands back the original path it was given, so the answer of a restore shows which item a
    // trash id stands for.
    std::expected<std::string, std::string> restore(const TrashedItem& item) override { return item.original.path; }
    std::vector<VolumeInfo> list_volumes() override { return {}; }
};

// Once items have moved, the answer carries their trash ids, whatever became of the scan: they
// can be put back. The status is null when the scan can no longer be read.
TEST(TrashItems, ItemsMovedAreAnsweredWithTheirIdsWhateverBecameOfTheScan) {
    TempDir dir;
    write_file(dir / "a.txt", "a");
    write_file(dir / "b.txt", "b");
    const struct {
        const char* name;
        std::function<void(Backend&, const std::string&)> meanwhile;
    } cases[] = {
        {"scan released", [](Backend& backend, const std::string& scan_id) { release_scan(*backend.state, scan_id); }},
        {"lock poisoned",
         [](Backend& backend, const std::string&) {
             // The exception leaves the block while the guard is still held, which is what poisons
             // the lock. It is caught here so that only the lock, and not the test, is affected.
             try {
                 auto guard = backend.state->scans->lock();
                 throw std::runtime_error("a task failed inside");
             } catch (const std::runtime_error&) {
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Backend backend;
        const std::string scan_id = backend.scan(dir.path());
        MovingPlatform platform;
        platform.meanwhile = [&] { c.meanwhile(backend, scan_id); };
        // The requests carry the paths as the scan reports them, from the canonical root; with
        // another spelling the path guard would refuse both items before the platform is reached.
        const fs::path root = fs::canonical(dir.path());
        const TrashRequest requests[] = {{node_id(backend, scan_id, "a.txt"), (root / "a.txt").string()},
                                         {node_id(backend, scan_id, "b.txt"), (root / "b.txt").string()}};
        // Called directly and not through the dispatcher, so that the platform above can be passed
        // in.
        auto answered = trash_items(*backend.state, platform, scan_id, requests);
        ASSERT_TRUE(answered) << answered.error().content;
        const auto answer = parse(*answered);
        // A null status is not an error here: the files have moved, and failing the whole call
        // would withhold the ids needed to bring them back.
        EXPECT_TRUE(answer["status"].IsNull()) << *answered;
        std::vector<std::string> ids;
        for (const auto& result : answer["results"].GetArray()) ids.push_back(result["ok"]["trashId"].GetString());
        ASSERT_EQ(ids.size(), 2u);
        // Restoring uses only the ids, with the scan released or its lock poisoned. The second
        // result must name b.txt, which shows that each id kept its own item although the platform
        // answered the same entry for both.
        auto restored = restore_items(*backend.state, platform, ids);
        ASSERT_TRUE(restored);
        EXPECT_EQ(parse(*restored)["results"][1]["ok"]["path"].GetString(), (root / "b.txt").string());
    }
}

}  // namespace
}  // namespace corvane::desktop::testing
