// The saved scans' folder against other local users: made and written owner-only, and refused
// when another user could read it through a link or change it (a folder of theirs, a link, a
// folder others may write, a home that is not the effective user's).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/testing/tree_builder.hpp"
#include "backend/saved_scans/private_folder.hpp"
#include "backend/saved_scans/saved_scan_store.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

using corvane::testing::build_tree;
using corvane::testing::dir;
using corvane::testing::file;

constexpr uid_t other_user = 65534;  // nobody

// Uses lstat, so a link would show its own mode instead of its target's. The mask keeps the set-id
// and sticky bits, so comparing with 0700 also fails when one of those is set.
mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

ScanTree small_tree() { return build_tree(dir("", {file("medical-results-2025.pdf", 10)}), "/home/someone"); }

TEST(PrivateFolder, MadeOwnerOnlyAndEverySavedFileReadableByItsOwnerAlone) {
    TempDir home;
    ::chmod(home.path().c_str(), 0755);
    // With this umask, folders and files made with the usual default modes would come out as 0755
    // and 0644, so the 0700 and 0600 expected below must come from the code under test. The old
    // umask is put back before the first assertion, so a failure cannot carry it into later tests.
    const mode_t before = ::umask(022);
    SavedScanStore store(PrivateFolder{home.path(), ".cache/corvane/scans"}, {}, [](std::string_view) {});
    const auto saved = store.save(small_tree());
    ::umask(before);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    for (const fs::path& folder : {home / ".cache", home / ".cache/corvane", home / ".cache/corvane/scans"})
        EXPECT_EQ(mode_of(folder), 0700u) << folder;
    EXPECT_EQ(mode_of(saved->file), 0600u);
    // The description stored beside the scan is held to the same mode as the scan file.
    EXPECT_EQ(mode_of(home / ".cache/corvane/scans" / (saved->id + ".meta")), 0600u);
}

TEST(PrivateFolder, AMissingCacheFolderIsMadeOwnerOnly) {
    TempDir home;
    // Both levels of the base are missing here, so the save has to make the base itself as well as
    // the folders below it.
    SavedScanStore store(PrivateFolder{home / "cache" / "made", "corvane/scans"}, {}, [](std::string_view) {});
    // Has to run before the save, while there is still nothing on disk to find.
    EXPECT_TRUE(store.list().empty()) << "a listing makes nothing";
    EXPECT_FALSE(fs::exists(home / "cache"));
    ASSERT_TRUE(store.save(small_tree()).has_value());
    for (const fs::path& folder : {home / "cache", home / "cache/made", home / "cache/made/corvane/scans"})
        EXPECT_EQ(mode_of(folder), 0700u) << folder;
}

TEST(PrivateFolder, AnExistingFolderOthersMayReadIsUsedWithAWarning) {
    TempDir home;
    fs::create_directories(home / "scans");
    ::chmod((home / "scans").c_str(), 0755);
    std::vector<std::string> lines;
    SavedScanStore store(PrivateFolder{home.path(), "scans"}, {}, [&](std::string_view line) { lines.emplace_back(line); });
    ASSERT_TRUE(store.save(small_tree()).has_value());
    // The second save goes to the same folder through the same store, so a warning given on every
    // save would make two lines.
    ASSERT_TRUE(store.save(small_tree()).has_value());
    ASSERT_EQ(lines.size(), 1u) << "told once";
    EXPECT_NE(lines[0].find("may be read by other users: make it private with chmod 700"), std::string::npos) << lines[0];
}

// Each case prepares the home so that another user could read or steer what is saved.
struct Refusal {
    const char* name;
    // Set for the cases that give a folder to another user, which an ordinary user may not do.
    bool needs_root;
    void (*prepare)(const fs::path& home, const fs::path& elsewhere);
    // A part of the expected error; the full text also holds the temporary folder's path, which
    // differs from run to run.
    const char* reason;
};

// The first two cases redirect the path through a link, the third opens a folder to writing by
// others, and the last two change the owner, once below the home and once of the home itself.
const Refusal refusals[] = {
    {"the scans folder is a link", false,
     [](const fs::path& home, const fs::path& elsewhere) {
         fs::create_directories(home / ".cache/corvane");
         fs::create_directory_symlink(elsewhere, home / ".cache/corvane/scans");
     },
     "scans is a link or not a folder"},
    {"a folder on the way is a link", false,
     [](const fs::path& home, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, home / ".cache"); },
     ".cache is a link or not a folder"},
    {"a folder on the way may be written by others", false,
     [](const fs::path& home, const fs::path&) {
         // The mode is set by a separate chmod because the umask would take bits away from a mode
         // given at creation.
         fs::create_directories(home / ".cache/corvane");
         ::chmod((home / ".cache/corvane").c_str(), 0777);
     },
     "corvane may be changed by other users"},
    {"the scans folder is another user's", true,
     [](const fs::path& home, const fs::path&) {
         fs::create_directories(home / ".cache/corvane/scans");
         // A failed ASSERT returns from this lambda alone, so the test body still goes on to the
         // save.
         ASSERT_EQ(::chown((home / ".cache/corvane/scans").c_str(), other_user, other_user), 0);
     },
     "scans belongs to another user"},
    {"the home is another user's (run with their HOME)", true,
     [](const fs::path& home, const fs::path&) { ASSERT_EQ(::chown(home.c_str(), other_user, other_user), 0); },
     "belongs to another user"},
};

TEST(PrivateFolder, RefusedWhenAnotherUserCouldReadOrSteerIt) {
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Passes over this one case and goes on with the loop; GTEST_SKIP would return from the
        // whole test and drop the cases after it.
        if (refusal.needs_root && ::geteuid() != 0) {
            std::printf("skipped \"%s\": changing a folder's owner needs root\n", refusal.name);
            continue;
        }
        // Fresh folders for each case, so what one leaves behind cannot affect the next.
        TempDir home, elsewhere;
        refusal.prepare(home.path(), elsewhere.path());
        SavedScanStore store(PrivateFolder{home.path(), ".cache/corvane/scans"}, {}, [](std::string_view) {});
        const auto saved = store.save(small_tree());
        ASSERT_FALSE(saved.has_value());
        EXPECT_NE(saved.error().find(refusal.reason), std::string::npos) << saved.error();
        // Listing must not show anything from a refused folder either.
        EXPECT_TRUE(store.list().empty());
        // This matters for the two link cases, where a followed link would have put the files in
        // `elsewhere`.
        EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "nothing written through the link";
        ::chown(home.path().c_str(), ::geteuid(), ::getegid());  // so that the folder can be removed
    }
}

}  // namespace
}  // namespace corvane::desktop::testing
