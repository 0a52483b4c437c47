// The Linux directory step opening a folder below an ancestor held open, after the folders on the
// way were changed since their parent's listing read them.
#include "core/walk/dir_reader.hpp"
#include "core/walk/dir_reader_linux.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <set>

#include "core/testing/scan_fixture.hpp"

namespace corvane::detail {
namespace {

using testing::TempTree;

std::set<std::string> names(const Listing& listing) {
    std::set<std::string> out;
    for (const ListedEntry& entry : listing.entries) out.insert(std::string(listing.name(entry)));
    return out;
}

// Swaps two entries of the tree in one step, as someone racing the walk would.
void exchange(const TempTree& t, std::string_view a, std::string_view b) {
    ASSERT_EQ(::renameat2(AT_FDCWD, t.path(a).c_str(), AT_FDCWD, t.path(b).c_str(), RENAME_EXCHANGE), 0)
        << std::strerror(errno);
}

TEST(DirReader, AFolderChangedOnTheWayFromItsHeldAncestorIsNotRead) {
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, const char*>> swaps;  // exchanged after the listing
    };
    const Case cases[] = {
        {"unchanged", {}},
        // Outside the held folder: "elsewhere/c" holds a file the walk must never list here.
        {"a folder on the way swapped for a link", {{"base/a/b", "link"}}},
        {"the folder itself swapped for another folder", {{"base/a/b/c", "base/other"}}},
        {"a folder on the way swapped for one holding the same names", {{"base/a/b", "base/decoy"}}},
    };
    for (const bool folder_by_folder : {false, true}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + (folder_by_folder ? ", one folder at a time" : ""));
        resolve_folder_by_folder(folder_by_folder);
        TempTree t;
        t.dir("base/a/b/c");
        t.file("base/a/b/c/mine");
        t.dir("base/other");
        t.file("base/other/other-file");
        t.dir("base/decoy/c");
        t.file("base/decoy/c/decoy-file");
        t.dir("elsewhere/c");
        t.file("elsewhere/c/secret");
        ASSERT_TRUE(t.link("../../elsewhere", "link"));  // resolved from base/a once in its place
        const ReadOptions options;
        struct stat base_st, st;
        ASSERT_EQ(::lstat(t.path("base").c_str(), &base_st), 0);
        ASSERT_EQ(::lstat(t.path("base/a/b/c").c_str(), &st), 0);  // as the parent's listing read it
        Listing base_listing;
        const std::string base_path = t.path("base");
        OpenDirectoryPtr base = read_directory({base_path, nullptr, 0, base_st.st_dev, base_st.st_ino}, options, {}, base_listing);
        ASSERT_TRUE(base);

        for (const auto& [from, to] : c.swaps) exchange(t, from, to);
        const std::string path = t.path("base/a/b/c");
        Listing listing;
        read_directory({path, base.get(), base_path.size() + 1, st.st_dev, st.st_ino}, options, {}, listing);
        if (c.swaps.empty()) {
            EXPECT_EQ(names(listing), std::set<std::string>{"mine"});
            EXPECT_FALSE(listing.replaced);
        } else {
            EXPECT_TRUE(listing.entries.empty()) << *names(listing).begin();
            EXPECT_TRUE(listing.replaced || listing.open_error != 0);
        }
    }
    }
    resolve_folder_by_folder(false);
}

}  // namespace
}  // namespace corvane::detail
