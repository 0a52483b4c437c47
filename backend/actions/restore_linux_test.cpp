// Putting items back from the Linux trash (in the temporary XDG_DATA_HOME the test main sets up):
// what comes back is the very entry trashed, to its own place, and whatever stands in the way
// refuses the restore with the item left in the trash and nothing overwritten.
#include <functional>

#include <gtest/gtest.h>

#include "backend/actions/platform_linux.hpp"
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

    TrashedItem trashed(const fs::path& path) {
        const ItemLocation location{root_.string(), path.string()};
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

}  // namespace
}  // namespace corvane::desktop::testing
