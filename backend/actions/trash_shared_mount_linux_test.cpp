// The trash and Undo on a file system other local users share, as root (a sticky 1777 top, a
// top any user may write): another user, whatever they do to what they can write, never chooses
// what an Undo puts back or where, never reads what went to the trash, and a mount never goes to
// the trash with an item. Root only: the test mounts tmpfs file systems and acts as a second user.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "backend/actions/platform_linux.hpp"
#include "backend/testing/system_fixtures_linux.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

FileIdentity identity_of(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Writes a whole small file as the calling process; false when it cannot.
bool put_file(const fs::path& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

class SharedMount : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = root_only_reason()) GTEST_SKIP() << *reason;
        base_ = fs::canonical(dir_.path());
        fs::permissions(base_, fs::perms(0755));  // the other user reaches the mounts below it
    }

    void TearDown() override { mounts_.clear(); }  // before the folder they are in goes

    // A fresh tmpfs below the test's folder, its top with `mode`.
    fs::path shared(const std::string& name, mode_t mode) {
        mounts_.push_back(TestMount::tmpfs(base_ / name, mode));
        EXPECT_TRUE(mounts_.back()->mounted()) << "cannot mount a tmpfs at " << (base_ / name);
        return base_ / name;
    }

    // The item at `path` below `root` as a scan records it, the root's identity with it.
    static ItemLocation item(const fs::path& root, const fs::path& path) {
        return ItemLocation{root.string(), path.string(), identity_of(root)};
    }

    TempDir dir_;
    fs::path base_;
    std::vector<std::unique_ptr<TestMount>> mounts_;
    OtherUser other_;
};

// The other user puts a trash of their own where the victim's item went (renaming the victim's
// aside, as a folder they may rename): a link to a file of their choice, with a .trashinfo naming
// the victim's place. Undo must never put that link there.
TEST_F(SharedMount, UndoNeverPutsBackWhatAnotherUserPlanted) {
    const struct {
        const char* name;
        mode_t top_mode;
        bool other_makes_shared_trash;  // the other user makes $top/.Trash, sticky, before the trash
        std::string reason;             // why the restore is refused; empty: the victim's file comes back
    } cases[] = {
        // $top/.Trash of another user's is never used: the item goes to $top/.Trash-0, which
        // nobody else can rename on a sticky top.
        {"sticky top with another user's .Trash", 01777, true, ""},
        // On a top anyone may write, $top/.Trash-0 can be renamed: what stands there since is not
        // the folder the item went into.
        {"top any user may write", 0777, false, "is no longer the folder the item was moved into"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path top = shared("shared-" + std::to_string(++number), c.top_mode);
        const fs::path root = top / "victim";
        fs::create_directory(root);
        write_file(root / "report.txt", "the victim's report");
        write_file(top / "bait", "the other user's file");
        if (c.other_makes_shared_trash) {
            ASSERT_TRUE(other_.run([&] {
                return ::mkdir((top / ".Trash").c_str(), 0700) == 0 && ::chmod((top / ".Trash").c_str(), 01777) == 0;
            }));
        }

        const ItemLocation location = item(root, root / "report.txt");
        auto entry = linux_platform::trash(location);
        ASSERT_TRUE(entry) << entry.error();
        EXPECT_EQ(fs::path(entry->folder), top / ".Trash-0");

        const fs::path folder = entry->folder;
        const std::string name = entry->name;
        other_.run([&] {
            if (::rename(folder.c_str(), (folder.string() + ".old").c_str()) != 0) return false;
            const bool made = ::mkdir(folder.c_str(), 0700) == 0 && ::mkdir((folder / "files").c_str(), 0700) == 0 &&
                              ::mkdir((folder / "info").c_str(), 0700) == 0;
            return made && ::symlink((top / "bait").c_str(), (folder / "files" / name).c_str()) == 0 &&
                   put_file(folder / "info" / (name + ".trashinfo"), "[Trash Info]\nPath=victim/report.txt\n");
        });

        auto restored = linux_platform::restore(TrashedItem{location, *entry});
        EXPECT_FALSE(fs::is_symlink(root / "report.txt"));
        if (c.reason.empty()) {
            ASSERT_TRUE(restored) << restored.error();
            EXPECT_EQ(read_file(root / "report.txt"), "the victim's report");
        } else {
            ASSERT_FALSE(restored);
            EXPECT_NE(restored.error().find(c.reason), std::string::npos) << restored.error();
            EXPECT_FALSE(fs::exists(root / "report.txt"));
        }
    }
}

// The scan's root, in a folder the other user may write, swapped between the trash and the Undo
// for a link to a folder of theirs, or for such a folder itself: the item never goes there.
TEST_F(SharedMount, UndoNeverFollowsARootSwappedSinceTheScan) {
    const struct {
        const char* name;
        bool link;
        std::string reason;
    } cases[] = {
        {"a link", true, "victim on its way is a link or no longer a folder"},
        {"another folder", false, "is no longer the folder that was scanned"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path top = shared("swap-" + std::to_string(++number), 0777);
        const fs::path root = top / "victim";
        fs::create_directory(root);
        fs::permissions(root, fs::perms(0700));
        write_file(root / "secret.txt", "private");
        const ItemLocation location = item(root, root / "secret.txt");
        auto entry = linux_platform::trash(location);
        ASSERT_TRUE(entry) << entry.error();

        ASSERT_TRUE(other_.run([&] {
            if (::rename(root.c_str(), (top / "victim.old").c_str()) != 0) return false;
            if (!c.link) return ::mkdir(root.c_str(), 0777) == 0;
            return ::mkdir((top / "theirs").c_str(), 0777) == 0 && ::symlink((top / "theirs").c_str(), root.c_str()) == 0;
        }));
        auto restored = linux_platform::restore(TrashedItem{location, *entry});
        ASSERT_FALSE(restored);
        EXPECT_NE(restored.error().find(c.reason), std::string::npos) << restored.error();
        EXPECT_FALSE(fs::exists(top / "theirs" / "secret.txt"));
        EXPECT_FALSE(fs::exists(top / "victim" / "secret.txt"));
        // The trash did not move anything for them either.
        EXPECT_FALSE(linux_platform::trash(location));
    }
}

// Trash folders open to other users (as media prepared elsewhere carry them) are refused with the
// reason, the item left where it is; a private one is used, and those made here are private.
TEST_F(SharedMount, TrashFoldersOpenToOthersAreRefused) {
    const struct {
        const char* name;
        const char* folder;  // the trash folder made before the trash, below the top
        mode_t modes[3];     // of it, its files/ and its info/
        std::string reason;  // empty: the item goes to .Trash-0, private
    } cases[] = {
        {"trash open to all", ".Trash-0", {0777, 0700, 0700}, ".Trash-0 is open to other users (mode 0777)"},
        {"files readable by the group", ".Trash-0", {0700, 0750, 0700}, ".Trash-0/files is open to other users (mode 0750)"},
        {"info readable by others", ".Trash-0", {0700, 0700, 0755}, ".Trash-0/info is open to other users (mode 0755)"},
        {"root's shared trash holding an open folder", ".Trash/0", {0777, 0700, 0700}, ""},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path top = shared("open-" + std::to_string(++number), 01777);
        write_file(top / "doc.txt", "private");
        fs::permissions(top / "doc.txt", fs::perms(0600));
        if (fs::path(c.folder).has_parent_path()) {
            fs::create_directory(top / ".Trash");
            fs::permissions(top / ".Trash", fs::perms(01777));
        }
        const fs::path folder = top / c.folder;
        fs::create_directories(folder / "files");
        fs::create_directories(folder / "info");
        fs::permissions(folder, fs::perms(c.modes[0]));
        fs::permissions(folder / "files", fs::perms(c.modes[1]));
        fs::permissions(folder / "info", fs::perms(c.modes[2]));

        auto entry = linux_platform::trash(ItemLocation{top.string(), (top / "doc.txt").string()});
        if (c.reason.empty()) {
            ASSERT_TRUE(entry) << entry.error();
            EXPECT_EQ(fs::path(entry->folder), top / ".Trash-0");
            for (const fs::path& made : {top / ".Trash-0", top / ".Trash-0" / "files", top / ".Trash-0" / "info"})
                EXPECT_EQ(mode_of(made), 0700u) << made;
        } else {
            ASSERT_FALSE(entry);
            EXPECT_NE(entry.error().find(c.reason), std::string::npos) << entry.error();
            EXPECT_EQ(read_file(top / "doc.txt"), "private");
            EXPECT_TRUE(fs::is_empty(folder / "info"));
        }
    }
}

// A mount point, a folder with a mount below it (a bind mount of the same file system too) and
// plain files in one batch: each alone, the mounts refused with the reason and left untouched, no
// trash made inside them, and no .trashinfo left for anything not moved.
TEST_F(SharedMount, MountsNeverGoToTheTrashAndEachItemMovesAlone) {
    const fs::path root = base_ / "root";
    write_file(root / "plain.txt", "plain");
    write_file(root / "other.txt", "other");
    write_file(root / "source" / "kept.txt", "kept");
    const fs::path mounted = shared("root/mnt", 0755);
    write_file(mounted / "on-mount.txt", "on the mount");
    shared("root/holder/inner", 0755);
    mounts_.push_back(TestMount::bind(root / "source", root / "bound"));
    ASSERT_TRUE(mounts_.back()->mounted());

    const std::vector<ItemLocation> items = {
        item(root, root / "plain.txt"), item(root, root / "mnt"), item(root, root / "holder"),
        item(root, root / "bound"),     item(root, root / "other.txt"),
    };
    const std::string reasons[] = {
        "",
        "it is a mount point",
        "a file system is mounted below it, at " + (root / "holder" / "inner").string(),
        "it is a mount point",
        "",
    };
    const auto results = linux_platform::trash_all(items);
    ASSERT_EQ(results.size(), items.size());
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].path);
        if (reasons[i].empty()) {
            ASSERT_TRUE(results[i]) << results[i].error();
            EXPECT_TRUE(fs::exists(trash / "info" / (results[i]->name + ".trashinfo")));
            continue;
        }
        ASSERT_FALSE(results[i]);
        EXPECT_NE(results[i].error().find(reasons[i]), std::string::npos) << results[i].error();
        EXPECT_TRUE(fs::exists(items[i].path));
        EXPECT_FALSE(fs::exists(trash / "info" / (fs::path(items[i].path).filename().string() + ".trashinfo")));
        // The same alone.
        auto alone = linux_platform::trash(items[i]);
        ASSERT_FALSE(alone);
        EXPECT_EQ(alone.error(), results[i].error());
    }
    EXPECT_EQ(read_file(mounted / "on-mount.txt"), "on the mount");
    EXPECT_FALSE(fs::exists(mounted / ".Trash-0"));
    EXPECT_FALSE(fs::exists(root / "holder" / "inner" / ".Trash-0"));
}

}  // namespace
}  // namespace corvane::desktop::testing
