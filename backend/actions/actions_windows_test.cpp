// The item commands and the volume list on Windows, through the dispatcher and the real shell:
// the recycle bin (IFileOperation), reveal and open (on items that are gone, so that no window
// opens and the failure texts show), and the volumes the system enumerates.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

#include "core/platform/wide_path_windows.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// Reads one page of at most 100 children of node 0, so it finds only items directly in the scanned
// folder. A name that is not there is recorded as a failure and answered with 0, the root's own
// id, which trash_item refuses.
std::uint32_t child_id(const Backend& backend, const std::string& scan_id, std::string_view name) {
    const CommandResult page = backend.call(
        "get_children", R"({"scan_id":")" + scan_id + R"(","node_id":0,"sort":["name","asc"],"offset":0,"limit":100})");
    for (const auto& item : parse(page.body)["items"].GetArray())
        if (name == item["name"].GetString()) return item["id"].GetUint();
    ADD_FAILURE() << "no node " << name;
    return 0;
}

// Sends no expected_path, so the node id alone picks the item and the comparison with a shown path
// is skipped.
CommandResult item_call(const Backend& backend, std::string_view command, const std::string& scan_id, std::uint32_t node) {
    return backend.call(command, R"({"scan_id":")" + scan_id + R"(","node_id":)" + std::to_string(node) + "}");
}

TEST(WindowsActions, TrashMovesTheItemToTheRecycleBinOrSaysWhyNot) {
    TempDir dir;
    write_file(dir / "doomed.txt", "bye");
    write_file(dir / "kept.txt", "stay");
    Backend backend;
    const std::string scan_id = backend.scan(dir.path());
    // The root is refused before the shell is asked, so this part holds even on a system without a
    // working recycle bin.
    const CommandResult root = item_call(backend, "trash_item", scan_id, 0);
    EXPECT_EQ(root.kind, CommandResult::Kind::error);
    EXPECT_NE(root.body.find("refusing to trash the scan root"), std::string::npos) << root.body;

    const CommandResult result = item_call(backend, "trash_item", scan_id, child_id(backend, scan_id, "doomed.txt"));
    if (result.kind == CommandResult::Kind::error) {
        // The shell could not do it: the text says why, and nothing was lost or marked.
        const auto error = parse(result.body);
        EXPECT_STREQ(error["kind"].GetString(), "trash") << result.body;
        const std::string message = error["message"]["message"].GetString();
        EXPECT_TRUE(message.starts_with("cannot move ") || message.starts_with("moving ")) << message;
        EXPECT_TRUE(fs::exists(dir / "doomed.txt"));
        // The scan is marked stale only after the platform reports success, so a failed move must
        // leave the flag false.
        const CommandResult status = backend.call("get_scan_summary", R"({"scan_id":")" + scan_id + R"("})");
        EXPECT_FALSE(parse(status.body)["stale"].GetBool());
        // The skip comes after the checks on the failure answer, so those count on such a system
        // too; only the checks of a successful move are left out.
        GTEST_SKIP() << "this system's shell does not move items to the recycle bin: " << message;
    }
    EXPECT_FALSE(fs::exists(dir / "doomed.txt"));
    EXPECT_TRUE(fs::exists(dir / "kept.txt"));
    // trash_item answers the scan's status as it is after the move, so the flag is read from the
    // answer without a second call.
    EXPECT_TRUE(parse(result.body)["stale"].GetBool()) << result.body;
}

// Makes a symbolic link at `at` to `target`; false where the system answers success but makes
// none (wine) or refuses it.
bool make_link(const fs::path& target, const fs::path& at, bool folder) {
    // Windows keeps file links and folder links apart, so the kind must be given when the link is
    // made. The second flag lets an account without the symbolic link privilege make one where
    // developer mode is on.
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (!CreateSymbolicLinkW(at.wstring().c_str(), target.wstring().c_str(), flags)) return false;
    // GetFileAttributesW describes the link itself, not its target, so the reparse bit shows
    // whether a link was really made. INVALID_FILE_ATTRIBUTES has all bits set and would pass the
    // bit test, so it is ruled out first.
    const DWORD attributes = GetFileAttributesW(at.wstring().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A link in the scanned folder goes to the recycle bin itself: what it leads to, outside the
// folder, stays where it is.
TEST(WindowsActions, TrashRecyclesALinkNotWhatItLeadsTo) {
    TempDir dir;
    write_file(dir / "outside" / "secret.txt", "secret");
    write_file(dir / "root" / "kept.txt", "stay");
    // The second target is the folder that holds the first, so recycling through either link would
    // take secret.txt away.
    const std::pair<const char*, fs::path> links[] = {
        {"to-file", dir / "outside" / "secret.txt"},
        {"to-folder", dir / "outside"},
    };
    for (const auto& [name, target] : links) {
        if (!make_link(target, dir / "root" / name, fs::is_directory(target)))
            GTEST_SKIP() << "this system (wine) makes no symbolic links with CreateSymbolicLinkW";
    }
    Backend backend;
    const std::string scan_id = backend.scan(dir / "root");
    for (const auto& [name, target] : links) {
        const CommandResult result = item_call(backend, "trash_item", scan_id, child_id(backend, scan_id, name));
        // Only an error of kind "trash" excuses the system. Any other kind, such as a link refused
        // as outside the root, goes on to the assertion and fails the test.
        if (result.kind == CommandResult::Kind::error && parse(result.body)["kind"] == "trash")
            GTEST_SKIP() << "this system's shell does not move items to the recycle bin: " << result.body;
        ASSERT_EQ(result.kind, CommandResult::Kind::ok) << name << ": " << result.body;
        // symlink_status looks at the link itself. A plain exists would follow it and also answer
        // false for a link left behind with its target gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "root" / name))) << name;
        EXPECT_TRUE(fs::exists(target)) << name;
    }
    EXPECT_TRUE(fs::exists(dir / "outside" / "secret.txt"));
}

TEST(WindowsActions, RevealAndOpenOfAnItemThatIsGoneFailReadably) {
    TempDir dir;
    write_file(dir / "gone.txt", "x");
    Backend backend;
    const std::string scan_id = backend.scan(dir.path());
    // The id is taken while the file exists. The scan keeps its node after the removal below, so
    // the commands get as far as the shell step and fail there.
    const std::uint32_t id = child_id(backend, scan_id, "gone.txt");
    fs::remove(dir / "gone.txt");
    const std::pair<const char*, const char*> cases[] = {{"reveal_item", "cannot reveal "}, {"open_item", "cannot open "}};
    for (const auto& [command, start] : cases) {
        const CommandResult result = item_call(backend, command, scan_id, id);
        ASSERT_EQ(result.kind, CommandResult::Kind::error) << command;
        const auto error = parse(result.body);
        EXPECT_STREQ(error["kind"].GetString(), "io") << command;
        const std::string message = error["message"]["message"].GetString();
        EXPECT_TRUE(message.starts_with(start)) << message;
        EXPECT_NE(message.find("gone.txt"), std::string::npos) << message;
        EXPECT_NE(message.find("(os error "), std::string::npos) << message;
    }
}

TEST(WindowsActions, VolumesAreDrivesAndFoldersWithTheirSpace) {
    Backend backend;
    const CommandResult result = backend.call("list_volumes", "{}");
    ASSERT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
    const auto volumes = parse(result.body);
    ASSERT_TRUE(volumes.IsArray());
    if (volumes.Empty()) GTEST_SKIP() << "this system lists no fixed or removable volume";
    bool saw_temp_drive = false;
    wchar_t temp[MAX_PATH + 1];
    // GetTempPathW returns the length without the terminator, and 0 when it fails. More than 3
    // means that the drive part copied below is really there.
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 3u);
    const std::string temp_drive = detail::to_utf8(std::wstring(temp, 3));  // "C:\"
    for (const auto& volume : volumes.GetArray()) {
        const std::string mount = volume["mountPoint"].GetString();
        EXPECT_TRUE(mount.ends_with("\\")) << mount;
        EXPECT_LE(volume["availableBytes"].GetUint64(), volume["totalBytes"].GetUint64()) << mount;
        EXPECT_TRUE(volume["name"].IsString() && volume["fileSystem"].IsString() && volume["isRemovable"].IsBool());
        // Drive letters may differ in case, so "c:\" must match "C:\". Volumes other than the
        // temporary folder's are checked for form only.
        if (_stricmp(mount.c_str(), temp_drive.c_str()) != 0) continue;
        saw_temp_drive = true;
        ULARGE_INTEGER caller{}, total{}, free{};
        // Only the total is compared with the system's answer, because the free space may change
        // between the listing and this call.
        ASSERT_TRUE(GetDiskFreeSpaceExW(detail::to_wide(mount).c_str(), &caller, &total, &free));
        EXPECT_EQ(volume["totalBytes"].GetUint64(), total.QuadPart);
        EXPECT_GT(volume["totalBytes"].GetUint64(), 0u);
    }
    EXPECT_TRUE(saw_temp_drive) << "the drive of the temporary folder, " << temp_drive << ", is not listed: " << result.body;
}

}  // namespace
}  // namespace corvane::desktop::testing
