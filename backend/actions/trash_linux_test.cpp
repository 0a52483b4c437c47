// The Linux trash and the way to an item from its scan's root: the entry moved, revealed or
// opened is the one below the root, whatever is swapped for a link on the way, and the trash holds
// it as the freedesktop.org trash has it (in the temporary XDG_DATA_HOME the test main sets up).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "backend/actions/beneath_linux.hpp"
#include "backend/actions/platform_linux.hpp"
#include "backend/testing/system_fixtures_linux.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

fs::path home_trash() { return fs::path(std::getenv("XDG_DATA_HOME")) / "Trash"; }

ItemLocation location(const fs::path& root, const fs::path& path) { return {root.string(), path.string()}; }

class TrashLinux : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::canonical(dir_.path()) / "root";
        outside_ = fs::canonical(dir_.path()) / "outside";
        write_file(root_ / "sub" / "doc.txt", "inside");
        write_file(outside_ / "doc.txt", "outside");
    }

    TempDir dir_;
    fs::path root_;
    fs::path outside_;
};

// A folder on the way swapped for a link to another place: nothing outside the root is moved,
// revealed or opened, and nothing inside either, since the path no longer names an entry below it.
TEST_F(TrashLinux, AFolderSwappedForALinkLeadsNowhere) {
    fs::rename(root_ / "sub", root_ / "moved");
    fs::create_directory_symlink(outside_, root_ / "sub");
    const ItemLocation item = location(root_, root_ / "sub" / "doc.txt");
    const std::string reason = "the folder sub on its way is no longer a folder";

    EXPECT_EQ(linux_platform::trash(item).error(),
              "cannot move " + item.path + " to the trash: " + reason);
    EXPECT_EQ(linux_platform::reveal(item).error(), "cannot reveal " + item.path + ": " + reason);
    EXPECT_EQ(linux_platform::open(item).error(), "cannot open " + item.path + ": " + reason);
    EXPECT_EQ(read_file(outside_ / "doc.txt"), "outside");
    EXPECT_EQ(read_file(root_ / "moved" / "doc.txt"), "inside");
    EXPECT_FALSE(fs::exists(home_trash() / "files" / "doc.txt"));
}

TEST_F(TrashLinux, TheWayIsRefusedOutsideTheRootAndForItsFolders) {
    const struct {
        fs::path path;
        std::string reason;
    } cases[] = {
        {outside_ / "doc.txt", "it is not below the scanned root"},
        {root_ / ".." / "outside" / "doc.txt", "it is not below the scanned root"},
        {root_ / "sub" / "gone.txt", "No such file or directory (os error 2)"},
        {root_ / "gone" / "doc.txt", "No such file or directory (os error 2)"},
        {root_, "it is not below the scanned root"},
    };
    for (const auto& c : cases) {
        auto held = linux_platform::hold_beneath(location(root_, c.path));
        ASSERT_FALSE(held) << c.path;
        EXPECT_EQ(held.error(), c.reason) << c.path;
    }
    auto held = linux_platform::hold_beneath(location(root_, root_ / "sub" / "doc.txt"));
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(held->name, "doc.txt");
    EXPECT_TRUE(S_ISREG(held->status.st_mode));
}

// The link itself is an item like any other: it goes to the trash, not what it names.
TEST_F(TrashLinux, ALinkGoesToTheTrashAsItself) {
    fs::create_symlink(outside_ / "doc.txt", root_ / "link");
    ASSERT_TRUE(linux_platform::trash(location(root_, root_ / "link")));
    EXPECT_TRUE(fs::is_symlink(home_trash() / "files" / "link"));
    EXPECT_EQ(read_file(outside_ / "doc.txt"), "outside");
}

TEST_F(TrashLinux, NamesTakenInTheTrashAreNumberedAndEachInfoNamesItsItem) {
    write_file(root_ / "other" / "doc.txt", "second");
    write_file(root_ / "a b%" / "doc.txt", "third");
    for (const fs::path& item : {root_ / "sub" / "doc.txt", root_ / "other" / "doc.txt", root_ / "a b%" / "doc.txt"})
        ASSERT_TRUE(linux_platform::trash(location(root_, item))) << item;
    const struct {
        std::string name;
        std::string content;
        std::string original;
    } expected[] = {
        {"doc.txt", "inside", (root_ / "sub" / "doc.txt").string()},
        {"doc.2.txt", "second", (root_ / "other" / "doc.txt").string()},
        {"doc.3.txt", "third", (root_ / "a%20b%25" / "doc.txt").string()},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(read_file(home_trash() / "files" / e.name), e.content) << e.name;
        const std::string info = read_file(home_trash() / "info" / (e.name + ".trashinfo"));
        EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + e.original + "\nDeletionDate=")) << info;
    }
}

// On another file system the item goes to the trash at the top of its own mount, its path there
// relative to that top. /dev/shm is one where the temporary folders are not.
TEST_F(TrashLinux, AnItemOnAnotherMountGoesToThatMountsTrash) {
    struct stat shm {}, home {};
    if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no writable /dev/shm";
    ASSERT_EQ(::stat(std::getenv("XDG_DATA_HOME"), &home), 0);
    if (shm.st_dev == home.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system as the data folder";
    char pattern[] = "/dev/shm/corvane-trash-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root(pattern);
    const std::string name = root.filename().string();  // unique: no earlier item has it
    write_file(root / (name + ".txt"), "on shm");
    // The mount's top is /dev/shm itself: its own trash is .Trash-$uid there.
    const fs::path trash = fs::path("/dev/shm") / (".Trash-" + std::to_string(::geteuid()));
    const bool existed = fs::exists(trash);
    ASSERT_TRUE(linux_platform::trash(location(root, root / (name + ".txt"))));
    const std::string info = read_file(trash / "info" / (name + ".txt.trashinfo"));
    EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + name + "/" + name + ".txt\n")) << info;
    EXPECT_EQ(read_file(trash / "files" / (name + ".txt")), "on shm");
    fs::remove_all(root);
    if (existed) {
        fs::remove(trash / "files" / (name + ".txt"));
        fs::remove(trash / "info" / (name + ".txt.trashinfo"));
    } else {
        fs::remove_all(trash);
    }
}

// Puts the folder holding the data folder aside for a test, as in an account where neither exists
// yet, and back afterwards.
class DataFoldersMissing {
public:
    DataFoldersMissing() : parent_(fs::path(std::getenv("XDG_DATA_HOME")).parent_path()), aside_(parent_.string() + ".aside") {
        fs::rename(parent_, aside_);
    }
    ~DataFoldersMissing() {
        std::error_code ignored;
        fs::remove_all(parent_, ignored);
        fs::rename(aside_, parent_, ignored);
    }
    const fs::path& parent() const { return parent_; }

private:
    fs::path parent_;
    fs::path aside_;
};

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// The data folder and the one above it missing: they are made (0700) for an item on their file
// system. An item on another file system goes to its own mount's trash and needs neither, even
// where they cannot be made.
TEST_F(TrashLinux, MissingDataFoldersAreMadeOnlyWhenTheHomeTrashServes) {
    {
        const DataFoldersMissing missing;
        const fs::path data = std::getenv("XDG_DATA_HOME");
        auto entry = linux_platform::trash(location(root_, root_ / "sub" / "doc.txt"));
        ASSERT_TRUE(entry) << entry.error();
        EXPECT_EQ(read_file(data / "Trash" / "files" / entry->name), "inside");
        for (const fs::path& made : {missing.parent(), data, data / "Trash", data / "Trash" / "files"})
            EXPECT_EQ(mode_of(made), 0700u) << made;
    }
    if (auto reason = root_only_reason()) GTEST_SKIP() << *reason;
    const DataFoldersMissing missing;
    write_file(missing.parent(), "a file where the folders would be");
    const auto mount = TestMount::tmpfs(root_ / "mnt", 0755);
    ASSERT_TRUE(mount->mounted());
    write_file(root_ / "mnt" / "on-mount.txt", "on the mount");
    auto entry = linux_platform::trash(location(root_ / "mnt", root_ / "mnt" / "on-mount.txt"));
    ASSERT_TRUE(entry) << entry.error();
    EXPECT_EQ(fs::path(entry->folder), root_ / "mnt" / ".Trash-0");
}

// The race itself: while the items' folder is swapped for a link to another place and back, over
// and over, each move takes the item below the root or nothing; never one outside.
TEST_F(TrashLinux, ASwapRacingTheMovesNeverSendsAnotherFile) {
    constexpr int items = 200;
    for (int i = 0; i < items; ++i) {
        write_file(root_ / "sub" / ("f" + std::to_string(i)), "inside");
        write_file(outside_ / ("f" + std::to_string(i)), "outside");
    }
    fs::create_directory(root_ / "swap");
    fs::create_directory_symlink(outside_, root_ / "swap" / "link");
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        // Exchanges the folder and a link to the outside folder atomically, back and forth.
        while (!stop.load())
            ::renameat2(AT_FDCWD, (root_ / "sub").c_str(), AT_FDCWD, (root_ / "swap" / "link").c_str(), RENAME_EXCHANGE);
    });
    int moved = 0;
    for (int i = 0; i < items; ++i)
        moved += linux_platform::trash(location(root_, root_ / "sub" / ("f" + std::to_string(i)))).has_value();
    stop = true;
    swapper.join();
    for (int i = 0; i < items; ++i) EXPECT_TRUE(fs::exists(outside_ / ("f" + std::to_string(i)))) << i;
    int left_inside = 0;
    const fs::path inside = fs::is_symlink(root_ / "sub") ? root_ / "swap" / "link" : root_ / "sub";
    for (const auto& entry : fs::directory_iterator(inside)) left_inside += entry.path().filename() != "doc.txt";
    EXPECT_EQ(moved + left_inside, items);
}

}  // namespace
}  // namespace corvane::desktop::testing
