// Putting items back from the Linux trash (in the temporary XDG_DATA_HOME the test main sets up):
// what comes back is the very entry trashed, to its own place, and whatever stands in the way
// refuses the restore with the item left in the trash and nothing overwritten.
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "backend/actions/platform_linux.hpp"
#include "core/records/text.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

class RestoreLinux : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::canonical(dir_.path()) / "root";
        outside_ = fs::canonical(dir_.path()) / "outside";
        write_file(root_ / "sub" / "doc.txt", "inside");
        fs::create_directory(outside_);
    }

    // The root's identity as a scan records it.
    FileIdentity root_identity() const {
        struct stat status {};
        ::stat(root_.c_str(), &status);
        return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    }

    TrashedItem trashed(const fs::path& path) {
        const ItemLocation location{root_.string(), path.string(), root_identity()};
        auto entry = linux_platform::trash(location);
        EXPECT_TRUE(entry) << entry.error();
        return TrashedItem{location, entry.value_or(TrashEntry{})};
    }

    static fs::path in_trash(const TrashedItem& item, const char* part) {
        return fs::path(item.entry.folder) / part / (item.entry.name + (part == std::string("info") ? ".trashinfo" : ""));
    }

    TempDir dir_;
    fs::path root_;
    fs::path outside_;
};

TEST_F(RestoreLinux, ATrashedItemComesBackToItsPlaceAndLeavesNoEntry) {
    write_file(root_ / "sub" / "folder" / "deep.bin", std::string("\0\x01\xff", 3));
    for (const fs::path& path : {root_ / "sub" / "doc.txt", root_ / "sub" / "folder"}) {
        const TrashedItem item = trashed(path);
        ASSERT_FALSE(fs::exists(path));
        auto restored = linux_platform::restore(item);
        ASSERT_TRUE(restored) << restored.error();
        EXPECT_EQ(*restored, path.string());
        EXPECT_FALSE(fs::exists(in_trash(item, "files")));
        EXPECT_FALSE(fs::exists(in_trash(item, "info")));
    }
    EXPECT_EQ(read_file(root_ / "sub" / "doc.txt"), "inside");
    EXPECT_EQ(read_file(root_ / "sub" / "folder" / "deep.bin"), std::string("\0\x01\xff", 3));
}

// The home trash lies in the user's own home: others reading it is the user's choice, as for the
// home itself (trash and Undo both work), but a home trash others may change is never used.
TEST_F(RestoreLinux, TheHomeTrashMayBeReadableButNeverWritableByOthers) {
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    const auto set_modes = [&](mode_t mode) {
        for (const fs::path& folder : {trash, trash / "files", trash / "info"}) ::chmod(folder.c_str(), mode);
    };
    set_modes(0755);
    const TrashedItem item = trashed(root_ / "sub" / "doc.txt");
    ASSERT_FALSE(fs::exists(root_ / "sub" / "doc.txt"));
    auto restored = linux_platform::restore(item);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(read_file(root_ / "sub" / "doc.txt"), "inside");

    set_modes(0777);
    const ItemLocation location{root_.string(), (root_ / "sub" / "doc.txt").string(), root_identity()};
    const auto refused = linux_platform::trash(location);
    set_modes(0700);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("Trash may be changed by other users (mode 0777)"), std::string::npos) << refused.error();
    EXPECT_EQ(read_file(root_ / "sub" / "doc.txt"), "inside");
}

// Each case changes the world between the move and the restore; the restore then refuses with
// its reason, nothing is moved, and what it found is left as it was.
TEST_F(RestoreLinux, WhatStandsInTheWayRefusesTheRestoreAlone) {
    const fs::path doc = root_ / "sub" / "doc.txt";
    const struct {
        const char* name;
        std::function<void(const TrashedItem&)> change;
        std::string reason;
        bool stays_in_trash;
    } cases[] = {
        {"place taken", [&](const TrashedItem&) { write_file(doc, "newer"); }, "something else is there now", true},
        {"item gone from the trash", [&](const TrashedItem& item) { fs::remove(in_trash(item, "files")); },
         "its entry in the trash is gone", false},
        {"info gone", [&](const TrashedItem& item) { fs::remove(in_trash(item, "info")); },
         "its entry in the trash is gone", true},
        {"info names another place",
         [&](const TrashedItem& item) {
             write_file(in_trash(item, "info"), "[Trash Info]\nPath=" + (outside_ / "doc.txt").string() + "\n");
         },
         "its entry in the trash no longer names that place", true},
        {"folder swapped for a link",
         [&](const TrashedItem&) {
             fs::rename(root_ / "sub", root_ / "moved");
             fs::create_directory_symlink(outside_, root_ / "sub");
         },
         "its folder " + (root_ / "sub").string() + " is no longer a folder", true},
        {"folder gone", [&](const TrashedItem&) { fs::remove_all(root_ / "sub"); },
         "its folder " + (root_ / "sub").string() + ": No such file or directory (os error 2)", true},
        {"folder swapped for another folder",
         [&](const TrashedItem&) {
             fs::rename(root_ / "sub", root_ / "moved");
             fs::create_directory(root_ / "sub");
         },
         "its folder " + (root_ / "sub").string() + " is no longer the one it was moved from", true},
        {"root swapped for another folder",
         [&](const TrashedItem&) {
             fs::rename(root_, dir_ / "root.old");
             fs::create_directories(root_ / "sub");
         },
         "its folder " + (root_ / "sub").string() + ": the scanned root " + root_.string() +
             " is no longer the folder that was scanned",
         true},
        {"entry in the trash swapped",
         [&](const TrashedItem& item) {
             // Made before the item goes, so that it cannot be given the item's inode again.
             const fs::path planted = in_trash(item, "files").string() + ".planted";
             write_file(planted, "planted");
             fs::rename(planted, in_trash(item, "files"));
         },
         "its entry in the trash is not the item that was moved there", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_);
        write_file(doc, "inside");
        const TrashedItem item = trashed(doc);
        c.change(item);
        auto restored = linux_platform::restore(item);
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error(), "cannot put " + doc.string() + " back: " + c.reason + "; nothing was moved");
        EXPECT_EQ(fs::exists(in_trash(item, "files")), c.stays_in_trash);
        EXPECT_TRUE(fs::is_empty(outside_));
        if (fs::is_regular_file(doc)) {
            EXPECT_EQ(read_file(doc), "newer");
        }
    }
}

// A name too long to take ".trashinfo" beside it is shortened in the trash (its start cut between
// two characters, its extension kept, a number where two starts are alike); the .trashinfo names
// the whole path, and Undo brings each item back under its own name.
TEST_F(RestoreLinux, LongNamesAreShortenedInTheTrashAndComeBackWhole) {
    const std::string unique = dir_.path().filename().string();  // no earlier item starts so
    const std::string start = unique + std::string(248 - unique.size(), 'a');
    // Two-byte characters placed so that a cut at the longest name allowed would split one.
    std::string accented = unique + ((245 - unique.size()) % 2 == 0 ? "x" : "");
    while (accented.size() + 2 <= 255) accented += "\xc3\xa9";
    const std::string names[] = {start + ".txt", start + "bc", start + "bd", accented};
    std::vector<TrashedItem> items;
    for (const std::string& name : names) {
        write_file(root_ / "sub" / name, name);
        items.push_back(trashed(root_ / "sub" / name));
        const std::string& in_trash_name = items.back().entry.name;
        EXPECT_LE(in_trash_name.size() + std::string(".trashinfo").size(), 255u) << in_trash_name;
        EXPECT_TRUE(is_valid_utf8(in_trash_name)) << in_trash_name;
    }
    EXPECT_TRUE(items[0].entry.name.ends_with(".txt")) << items[0].entry.name;
    EXPECT_NE(items[1].entry.name, items[2].entry.name);
    EXPECT_TRUE(read_file(in_trash(items[0], "info")).starts_with("[Trash Info]\nPath=" + (root_ / "sub" / names[0]).string() + "\n"));
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto restored = linux_platform::restore(items[i]);
        ASSERT_TRUE(restored) << restored.error();
        EXPECT_EQ(read_file(root_ / "sub" / names[i]), names[i]);
    }
}

}  // namespace
}  // namespace corvane::desktop::testing
