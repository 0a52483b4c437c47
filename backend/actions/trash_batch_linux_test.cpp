// Several items moved to the Linux trash together (in the temporary XDG_DATA_HOME the test main
// sets up): one result per item in order, each as a move of its own would give it.
#include <gtest/gtest.h>

#include "backend/actions/platform_linux.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

TEST(TrashBatchLinux, EachItemMovesOrFailsAloneAndSameNamesAreNumbered) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path()) / "root";
    const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
    const std::string unique = root.parent_path().filename().string();  // no earlier item has it
    for (const char* folder : {"a", "b", "c"}) write_file(root / folder / (unique + ".txt"), folder);
    // A file left in files/ without its .trashinfo: its name is taken there, never overwritten.
    write_file(trash / "files" / (unique + ".2.txt"), "left behind");

    std::vector<ItemLocation> items;
    for (const char* folder : {"a", "gone", "b", "c"}) items.push_back({root.string(), (root / folder / (unique + ".txt")).string()});
    const auto results = linux_platform::trash_all(items);

    ASSERT_EQ(results.size(), 4u);
    // b's reserved name (.2) is taken in files/: b takes the next name free of reservations (.4),
    // past the one c reserved meanwhile (.3).
    const std::string names[] = {unique + ".txt", "", unique + ".4.txt", unique + ".3.txt"};
    const char* contents[] = {"a", "", "b", "c"};
    for (std::size_t i : {0u, 2u, 3u}) {
        ASSERT_TRUE(results[i]) << i << ": " << results[i].error();
        EXPECT_EQ(results[i]->name, names[i]);
        EXPECT_EQ(read_file(trash / "files" / names[i]), contents[i]);
        EXPECT_TRUE(fs::exists(trash / "info" / (names[i] + ".trashinfo")));
    }
    ASSERT_FALSE(results[1]);
    EXPECT_EQ(results[1].error(), "cannot move " + items[1].path + " to the trash: No such file or directory (os error 2)");
    EXPECT_EQ(read_file(trash / "files" / (unique + ".2.txt")), "left behind");
    EXPECT_FALSE(fs::exists(trash / "info" / (unique + ".2.txt.trashinfo")));
}

}  // namespace
}  // namespace corvane::desktop::testing
