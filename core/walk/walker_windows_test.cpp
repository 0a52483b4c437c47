// Walks of what only Windows has: junctions and symbolic links as reparse points, paths beyond
// the old 260-character limit, names that differ only in case or hold a lone surrogate,
// read-only files and folders closed by their access control list. Where the system the tests
// run on cannot make the fixture (wine implements neither links nor access checks), the test is
// skipped with that reason.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <winioctl.h>

#include <cstring>
#include <memory>
#include <set>

#include "core/platform/canonical_path.hpp"
#include "core/testing/scan_fixture.hpp"
#include "core/platform/wide_path_windows.hpp"

namespace corvane {
namespace {

using testing::no_links_reason;
using testing::Recorder;
using testing::TempTree;
namespace fs = std::filesystem;

// The junction test copies these and changes only follow_symlinks; the other tests pass them as
// they stand.
constexpr ScanOptions defaults{true, false, false, true};

// The direct Win32 calls of these tests name their files in this form, so the fixtures can reach
// the same long paths as the walk they check.
std::wstring long_form(const std::string& path) { return detail::extended_path(path); }

// The content of the file at `path` (extended form), or "<unreadable>".
std::string read_all(const std::string& path) {
    const HANDLE file = CreateFileW(long_form(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<unreadable>";
    // One read of at most 4096 bytes is enough here, because the files read back hold only a few
    // bytes; anything longer would come back cut off.
    std::string content(4096, '\0');
    DWORD got = 0;
    const BOOL ok = ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &got, nullptr);
    CloseHandle(file);
    if (!ok) return "<unreadable>";
    // Trimmed to the bytes really read, so that callers can compare both the text and its size
    // with a node's logical_bytes.
    content.resize(got);
    return content;
}

// Unlike read_all, this takes a path already in extended form. CREATE_ALWAYS empties an existing
// file first, which the test of names differing in case relies on. A short write counts as
// failure.
bool write_file(const std::wstring& path, std::string_view content) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == content.size();
}

// Node 0 is the root, so the search starts at 1 and 0 can stand for "not found". Only the last
// name is compared, byte for byte, and the first match wins: a fixture must not use a searched
// name twice.
std::uint32_t find(const ScanTree& tree, std::string_view name) {
    for (std::uint32_t id = 1; id < tree.size(); ++id)
        if (tree.name(id) == name) return id;
    return 0;
}

// Makes `at` a junction (a mount-point reparse point) to the folder `target`, as the reparse
// data of the mount-point tag is laid out: the substitute name (\??\ + full path) and the print
// name, each NUL-terminated, after four 16-bit offsets and lengths.
bool make_junction(const std::string& target, const std::string& at) {
    // A junction is an existing empty folder that is then given reparse data, so the folder is
    // made first. If `at` already exists, this fails and nothing is changed.
    if (!CreateDirectoryW(long_form(at).c_str(), nullptr)) return false;
    // The substitute name is resolved by the kernel without any current folder, so `target` has to
    // be a full path.
    const std::wstring substitute = L"\\??\\" + fs::path(target).wstring();
    const std::wstring print = fs::path(target).wstring();
    // For the target C:\t\big, print has 8 characters and substitute 12: names is (12 + 1 + 8 + 1)
    // * 2 = 44 bytes, data_length 52 and the buffer 60.
    const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    const std::size_t data_length = 8 + names;     // the offsets and lengths, then the names
    std::vector<std::uint8_t> buffer(8 + data_length);  // tag, data length, reserved, data
    // Copies the value in as two bytes, since the buffer is plain bytes. Offsets and lengths are
    // cut to 16 bits, so the names must stay below 64 KiB.
    auto put16 = [&](std::size_t at_byte, std::size_t value) {
        const auto v = static_cast<std::uint16_t>(value);
        std::memcpy(buffer.data() + at_byte, &v, 2);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, 4);
    put16(4, data_length);
    put16(8, 0);                                                       // substitute name offset
    put16(10, substitute.size() * sizeof(wchar_t));                    // its length
    // Offsets count from the start of the names at byte 16 and lengths leave out the NUL. For
    // C:\t\big the substitute name has length 24, and the print name has offset 26 and length 16,
    // filling bytes 42 to 59.
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));              // print name offset
    put16(14, print.size() * sizeof(wchar_t));                         // its length
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    // Backup semantics are required to open a folder at all, and the reparse flag opens the folder
    // itself instead of whatever it may point to.
    const HANDLE dir = CreateFileW(long_form(at).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return false;
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                                    0, &returned, nullptr);
    CloseHandle(dir);
    // A successful call is not enough: the folder must also show the reparse attribute, so a
    // system that accepts the request without making a link is noticed.
    return ok && (GetFileAttributesW(long_form(at).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(WindowsWalk, JunctionsAndSymbolicLinksAreLinksUnlessFollowed) {
    TempTree t;
    t.dir("big");
    t.file("big/data", std::string(300, 'd'));
    const bool junction = make_junction(t.path("big"), t.path("junction"));
    const bool symlink = t.link(t.path("big"), "symlink");
    // Either kind of link is enough to run the test; the expected numbers below follow from how
    // many were made.
    if (!junction && !symlink)
        GTEST_SKIP() << "this system (wine) makes neither junctions (FSCTL_SET_REPARSE_POINT) nor symbolic links";
    const std::uint64_t links = (junction ? 1 : 0) + (symlink ? 1 : 0);
    for (bool follow : {false, true}) {
        ScanOptions options = defaults;
        options.follow_symlinks = follow;
        auto tree = scan(t.path(), options);
        ASSERT_TRUE(tree.has_value());
        const ScanSummary s = tree->summary();
        EXPECT_EQ(s.symlink_count, follow ? 0 : links) << follow;
        // Followed links count the 300 bytes of big/data again for each link: with both made, 300
        // * 3 = 900. Unfollowed links add nothing, so the total stays 300.
        EXPECT_EQ(s.total_logical_bytes, 300 * (follow ? 1 + links : 1)) << follow;
        for (const char* name : {"junction", "symlink"}) {
            const std::uint32_t id = find(*tree, name);
            // A name that is not in the tree has nothing to check, as when the symbolic link could
            // not be made.
            if (id == 0) continue;
            EXPECT_EQ(tree->kind(id), follow ? NodeKind::directory : NodeKind::symlink) << name;
            EXPECT_EQ(tree->node(id).child_count, follow ? 1u : 0u) << name;
            if (follow) {
                // A followed link keeps its own place in the tree: its path goes through the
                // link's name and not to the target.
                EXPECT_EQ(tree->node_path(id).value(), t.path(name));
            }
        }
    }
}

TEST(WindowsWalk, PathsLongerThan260CharactersAreWalked) {
    TempTree t;
    std::string relative;
    std::wstring folder = long_form(t.path());
    // CreateDirectoryW makes only the last folder of a path, so the chain grows one level a round,
    // by 41 characters. From a start of 60 it takes nine rounds: eight reach 388, the ninth 429.
    while (folder.size() < 400) {
        relative += (relative.empty() ? "" : "/") + std::string(40, 'n');
        folder += L'\\' + std::wstring(40, L'n');
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    }
    ASSERT_TRUE(write_file(folder + L"\\deep.txt", "at the bottom"));
    auto tree = scan(t.path(), defaults);
    ASSERT_TRUE(tree.has_value());
    // The streamed text is evaluated only when the check fails, that is when there is a first
    // error to show; front() is not called on an empty list.
    EXPECT_TRUE(tree->errors().empty()) << tree->errors().front().path << ": " << tree->errors().front().message;
    const std::uint32_t id = find(*tree, "deep.txt");
    ASSERT_NE(id, 0u);
    const std::string path = tree->node_path(id).value();
    EXPECT_GT(path.size(), 300u);
    EXPECT_EQ(tree->node(id).logical_bytes, 13u);
    EXPECT_EQ(read_all(path), "at the bottom");
    // The walk has been checked in full by now; only the canonical comparison depends on the
    // system naming so long a path, so only that part is skipped.
    auto canonical = canonical_path(path);
    if (!canonical && canonical.error().ends_with("(os error 234)"))  // ERROR_MORE_DATA
        GTEST_SKIP() << "this system (wine) cannot name a path this long with GetFinalPathNameByHandleW";
    EXPECT_TRUE(canonically_within(path, tree->root()));
}

TEST(WindowsWalk, NamesThatDifferOnlyInCaseEachReachTheirOwnEntry) {
    TempTree t;
    t.file("Readme.txt", "first");
    // In a folder that ignores case this writes the same file again; in one that does not, a
    // second file. Either way every node's path must reach the entry the node describes.
    write_file(long_form(t.path("README.TXT")), "second!");
    auto tree = scan(t.path(), defaults);
    ASSERT_TRUE(tree.has_value());
    std::set<std::string> names;
    for (std::uint32_t id = 1; id < tree->size(); ++id) {
        names.insert(std::string(tree->name(id)));
        const std::string content = read_all(tree->node_path(id).value());
        // Where case is ignored, one file of 7 bytes remains; otherwise there are two, of 5 and 7.
        // A file that cannot be opened yields the 12 characters of "<unreadable>", which match
        // neither size.
        EXPECT_EQ(tree->node(id).logical_bytes, content.size()) << tree->name(id);
    }
    // Whether the folder tells case apart is learned from the walk itself: two names mean it does.
    // The set below then requires exactly the names that belong to that case.
    const bool case_sensitive = names.size() == 2;
    const std::set<std::string> expected =
        case_sensitive ? std::set<std::string>{"README.TXT", "Readme.txt"} : std::set<std::string>{"Readme.txt"};
    EXPECT_EQ(names, expected);

    // A root spelled in another case is the same folder: its canonical form has the case on disk.
    std::string other_case = t.path();
    // std::toupper is undefined for negative values other than EOF, and bytes of a UTF-8 path
    // above 0x7F may be negative as char, hence the cast through unsigned char.
    for (char& c : other_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto canonical = canonical_path(other_case);
    ASSERT_TRUE(canonical.has_value());
    EXPECT_EQ(*canonical, canonical_path(t.path()).value());
    EXPECT_TRUE(canonically_within(other_case + "\\README.TXT", tree->root()) || !case_sensitive);
}

TEST(WindowsWalk, ReadOnlyFilesAreRecordedLikeAnyOther) {
    TempTree t;
    t.file("locked.bin", std::string(1234, 'r'));
    ASSERT_TRUE(SetFileAttributesW(long_form(t.path("locked.bin")).c_str(), FILE_ATTRIBUTE_READONLY));
    auto tree = scan(t.path(), defaults);
    // Cleared before the first assertion that could leave the test, because DeleteFileW refuses a
    // read-only file and the temporary tree has to be removable.
    SetFileAttributesW(long_form(t.path("locked.bin")).c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(tree.has_value());
    const std::uint32_t id = find(*tree, "locked.bin");
    ASSERT_NE(id, 0u);
    EXPECT_EQ(tree->kind(id), NodeKind::file);
    EXPECT_EQ(tree->node(id).logical_bytes, 1234u);
    EXPECT_TRUE(tree->node(id).allocated_bytes.has_value());
    EXPECT_TRUE(tree->errors().empty());
}

// Denies everyone the listing of `path` through its access control list.
bool deny_listing(const std::wstring& path) {
    // The entry keeps a pointer to the name `everyone` rather than a copy, so both must live until
    // SetEntriesInAclW has returned. NO_INHERITANCE keeps the denial to this folder alone.
    EXPLICIT_ACCESSW deny{};
    wchar_t everyone[] = L"EVERYONE";
    BuildExplicitAccessWithNameW(&deny, everyone, FILE_LIST_DIRECTORY | FILE_TRAVERSE, DENY_ACCESS, NO_INHERITANCE);
    PACL acl = nullptr;
    // With no old list given, the new one holds just this denial. It is allocated by the system
    // and belongs to the caller, who must release it with LocalFree.
    if (SetEntriesInAclW(1, &deny, nullptr, &acl) != ERROR_SUCCESS) return false;
    const std::unique_ptr<ACL, decltype(&LocalFree)> owned(acl, &LocalFree);
    // The call takes a pointer to writable characters, so it gets a copy of the const path.
    std::wstring name = path;
    return SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr) ==
           ERROR_SUCCESS;
}

TEST(WindowsWalk, AFolderClosedByItsAccessListIsAnEntryError) {
    TempTree t;
    t.dir("closed");
    t.file("closed/secret", "s");
    t.file("open.txt", "12");
    const std::wstring closed = long_form(t.path("closed"));
    if (!deny_listing(closed)) GTEST_SKIP() << "the access list could not be set: " << GetLastError();
    WIN32_FIND_DATAW probe;
    // Setting the list can succeed without having any effect, so the folder is listed directly
    // first. Only if that fails does the scan have something to report.
    const HANDLE listing = FindFirstFileW((closed + L"\\*").c_str(), &probe);
    if (listing != INVALID_HANDLE_VALUE) {
        FindClose(listing);
        GTEST_SKIP() << "this system (wine) does not apply access control lists to files";
    }
    Recorder r;
    auto tree = scan(t.path(), defaults, nullptr, r.sink());
    ASSERT_TRUE(tree.has_value());
    // The closed folder gives one error under its own path, and the walk goes on: the total is the
    // 2 bytes of open.txt, without the byte in closed/secret.
    ASSERT_EQ(tree->errors().size(), 1u);
    EXPECT_EQ(tree->errors()[0].path, t.path("closed"));
    EXPECT_EQ(tree->errors()[0].message, os_error_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(tree->summary().total_logical_bytes, 2u);
}

TEST(WindowsWalk, ALoneSurrogateInANameStillReachesTheEntry) {
    TempTree t;
    // 0xD800 is the first half of a surrogate pair with no second half after it, so the name is
    // not valid UTF-16 and has no standard UTF-8 form.
    const std::wstring name{L'x', wchar_t(0xD800), L'.', L't', L'x', L't'};
    if (!write_file(long_form(t.path()) + L"\\" + name, "lone"))
        GTEST_SKIP() << "this file system refuses a name with a lone surrogate: " << GetLastError();
    Recorder r;
    auto tree = scan(t.path(), defaults, nullptr, r.sink());
    ASSERT_TRUE(tree.has_value());
    ASSERT_EQ(tree->size(), 2u);
    EXPECT_EQ(tree->name(1), detail::to_utf8(name));
    // The file opens only if the name's bytes in the tree turn back into the very same 16-bit
    // units; a replacement character stored there would lead to no entry.
    EXPECT_EQ(read_all(tree->node_path(1).value()), "lone");
    // Shown as text, the surrogate is a replacement character.
    EXPECT_NE(r.lines[1].find("x\xEF\xBF\xBD"), std::string::npos) << r.lines[1];
}

TEST(WindowsWalk, AllocatedSizeIsTheSpaceOnTheMedium) {
    TempTree t;
    t.file("empty");
    t.file("small", "abc");
    t.file("large", std::string(100000, 'z'));
    t.dir("folder");
    auto tree = scan(t.path(), defaults);
    ASSERT_TRUE(tree.has_value());
    for (const char* name : {"empty", "small", "large", "folder"}) {
        const std::uint32_t id = find(*tree, name);
        ASSERT_NE(id, 0u) << name;
        DWORD high = 0;
        // The expected size is asked of the system for each entry, so the test assumes no cluster
        // size or compression. The call returns the low half and stores the high half in `high`.
        const DWORD low = GetCompressedFileSizeW(long_form(t.path(name)).c_str(), &high);
        ASSERT_NE(low, INVALID_FILE_SIZE) << name;
        // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low
        // 4096 give 4294971392.
        EXPECT_EQ(tree->node(id).allocated_bytes, (std::uint64_t{high} << 32) | low) << name;
    }
}

}  // namespace
}  // namespace corvane
