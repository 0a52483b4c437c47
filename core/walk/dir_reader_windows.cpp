// The directory step on Windows: the directory is opened once and read in batches with
// GetFileInformationByHandleEx (FileIdBothDirectoryInfo), which gives every entry's attributes,
// reparse tag, length and file id, so an ordinary file costs no call of its own. The allocated
// size is GetCompressedFileSizeW's figure, which for a file that is neither compressed nor sparse
// is its length; folders, compressed and sparse files, and links that are followed are asked
// about by path. (The listing's AllocationSize is another figure, rounded up to clusters.)
#include "core/walk/dir_reader.hpp"

#include <windows.h>

#include <cstring>
#include <optional>
#include <vector>

#include "core/platform/handle_windows.hpp"
#include "core/platform/wide_path_windows.hpp"

namespace corvane::detail {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Symbolic links, junctions and volume mount points stand for another name: they are links.
constexpr DWORD name_surrogate_bit = 0x20000000;
// ERROR_STOPPED_ON_SYMLINK, "The create operation stopped after reaching a symbolic link", which
// the toolchain's headers do not name.
constexpr DWORD stopped_on_link = 681;

bool is_reparse_point(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

NodeKind kind_of(DWORD attributes, DWORD reparse_tag) {
    if (is_reparse_point(attributes) && (reparse_tag & name_surrogate_bit) != 0) return NodeKind::symlink;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return NodeKind::directory;
    return NodeKind::file;
}

std::uint64_t join(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

// The space the file takes on the medium; absent when the system cannot tell.
std::optional<std::uint64_t> compressed_size(const std::wstring& path) {
    DWORD high = 0;
    SetLastError(NO_ERROR);
    const DWORD low = GetCompressedFileSizeW(path.c_str(), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return std::nullopt;
    return join(high, low);
}

WindowsHandle open_entry(const std::wstring& path, DWORD access, bool follow_links) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return WindowsHandle(CreateFileW(path.c_str(), access, share_all, nullptr, OPEN_EXISTING, flags, nullptr));
}

std::optional<DWORD> reparse_tag_of(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return std::nullopt;
    return info.ReparseTag;
}

// The reparse tag of the entry at `path` itself; the system's error code when it cannot be read.
std::expected<DWORD, int> reparse_tag_at(const std::wstring& path) {
    const WindowsHandle entry = open_entry(path, FILE_READ_ATTRIBUTES, false);
    if (!entry) return std::unexpected(static_cast<int>(GetLastError()));
    auto tag = reparse_tag_of(entry.get());
    if (!tag) return std::unexpected(static_cast<int>(GetLastError()));
    return *tag;
}

std::expected<Metadata, int> metadata_at(const std::wstring& path, const ReadOptions& options) {
    const WindowsHandle entry = open_entry(path, FILE_READ_ATTRIBUTES, options.follow_symlinks);
    if (!entry) return std::unexpected(static_cast<int>(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(entry.get(), &info)) return std::unexpected(static_cast<int>(GetLastError()));
    DWORD tag = 0;
    if (is_reparse_point(info.dwFileAttributes)) {
        auto read = reparse_tag_of(entry.get());
        if (!read) return std::unexpected(static_cast<int>(GetLastError()));
        tag = *read;
    }
    Metadata m;
    m.kind = kind_of(info.dwFileAttributes, tag);
    m.logical_bytes = m.kind == NodeKind::file ? join(info.nFileSizeHigh, info.nFileSizeLow) : 0;
    if (options.compute_allocated && m.kind != NodeKind::symlink) {
        auto allocated = compressed_size(path);
        m.has_allocated = allocated.has_value();
        m.allocated_bytes = allocated.value_or(0);
    }
    m.device = info.dwVolumeSerialNumber;
    m.inode = join(info.nFileIndexHigh, info.nFileIndexLow);
    m.links = info.nNumberOfLinks;
    return m;
}

// The path of an entry of the folder `directory` (extended form) for the calls made by path.
std::wstring entry_path(const std::wstring& directory, std::wstring_view name) {
    std::wstring path = directory;
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    path += name;
    return path;
}

// True when an exclusion leaves the entry `name` of the folder `directory` (extended form) out.
bool excluded(const std::wstring& directory, std::string_view name, const Exclusions& exclusions) {
    if (exclusions.excludes_name(name)) return true;
    if (!exclusions.has_paths()) return false;
    std::string path = to_utf8(directory);
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += name;
    return exclusions.excludes_path(path);
}

// One listed entry from its directory information; `device` is the folder's volume.
void add_entry(const FILE_ID_BOTH_DIR_INFO& info, std::wstring_view name, const std::wstring& directory,
               std::uint64_t device, const ReadOptions& options, Listing& out) {
    ListedEntry entry;
    entry.name_offset = static_cast<std::uint32_t>(out.names.size());
    append_utf8(out.names, name);
    entry.name_size = static_cast<std::uint16_t>(out.names.size() - entry.name_offset);

    const DWORD attributes = info.FileAttributes;
    if (options.exclusions && excluded(directory, out.name(entry), *options.exclusions)) {
        // Left out: its kind as the listing tells it, nothing else asked.
        entry.skip = SkipReason::excluded;
        entry.metadata.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NodeKind::directory : NodeKind::file;
        if (is_reparse_point(attributes) && (info.EaSize & name_surrogate_bit) != 0) entry.metadata.kind = NodeKind::symlink;
        entry.metadata.links = 0;
        out.entries.push_back(entry);
        return;
    }
    // For a reparse point the listing carries its tag where extended attributes' size would be.
    DWORD tag = is_reparse_point(attributes) ? info.EaSize : 0;
    if (is_reparse_point(attributes) && tag == 0) {
        // The file system did not report the tag in the listing: ask the entry itself.
        auto read = reparse_tag_at(entry_path(directory, name));
        if (!read) {
            entry.status = ListedEntry::Status::metadata_error;
            entry.error = read.error();
            out.entries.push_back(entry);
            return;
        }
        tag = *read;
    }
    const bool link = kind_of(attributes, tag) == NodeKind::symlink;
    if (link && options.follow_symlinks) {
        // What the link leads to, under the link's own name.
        auto target = metadata_at(entry_path(directory, name), options);
        if (target) {
            entry.metadata = *target;
        } else {
            entry.status = ListedEntry::Status::metadata_error;
            entry.error = target.error();
        }
        out.entries.push_back(entry);
        return;
    }
    Metadata& m = entry.metadata;
    m.kind = kind_of(attributes, tag);
    m.logical_bytes = m.kind == NodeKind::file ? static_cast<std::uint64_t>(info.EndOfFile.QuadPart) : 0;
    if (options.compute_allocated && m.kind != NodeKind::symlink) {
        // The compressed-file-size query gives the length of a file that is neither compressed
        // nor sparse, so only those two and folders are asked by path.
        const bool ask = m.kind == NodeKind::directory || (attributes & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE)) != 0;
        auto allocated = ask ? compressed_size(entry_path(directory, name)) : std::optional(m.logical_bytes);
        m.has_allocated = allocated.has_value();
        m.allocated_bytes = allocated.value_or(0);
    }
    m.device = device;
    m.inode = static_cast<std::uint64_t>(info.FileId.QuadPart);
    // The listing gives the file id but not the number of links: that takes a handle per file.
    m.links = 0;
    out.entries.push_back(entry);
}

void add_listing_error(int error, Listing& out) {
    ListedEntry entry;
    entry.status = ListedEntry::Status::listing_error;
    entry.error = error;
    out.entries.push_back(entry);
}

// Opens the folder for listing. Without following links, a folder that was swapped for a link
// since it was read is refused rather than followed; other reparse points (placeholders of
// cloud files, deduplicated folders) are opened as the folder they are.
std::expected<WindowsHandle, int> open_directory(const std::wstring& path, bool follow_links,
                                                  BY_HANDLE_FILE_INFORMATION& info) {
    const DWORD access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    WindowsHandle dir = open_entry(path, access, follow_links);
    if (!dir) return std::unexpected(static_cast<int>(GetLastError()));
    if (!GetFileInformationByHandle(dir.get(), &info)) return std::unexpected(static_cast<int>(GetLastError()));
    if (!follow_links && is_reparse_point(info.dwFileAttributes)) {
        auto tag = reparse_tag_of(dir.get());
        if (!tag) return std::unexpected(static_cast<int>(GetLastError()));
        if ((*tag & name_surrogate_bit) != 0) return std::unexpected(static_cast<int>(stopped_on_link));
        dir = open_entry(path, access, true);
        if (!dir) return std::unexpected(static_cast<int>(GetLastError()));
    }
    return dir;
}

bool is_dot_or_dot_dot(std::wstring_view name) { return name == L"." || name == L".."; }

}  // namespace

std::expected<Metadata, int> read_metadata(const std::string& path, const ReadOptions& options) {
    if (path.find('\0') != std::string::npos) return std::unexpected(static_cast<int>(ERROR_INVALID_NAME));
    const std::wstring wide = extended_path(path);
    if (wide.empty()) return std::unexpected(static_cast<int>(ERROR_PATH_NOT_FOUND));
    return metadata_at(wide, options);
}

// Folders are opened by their full path: none is ever kept open for its subdirectories.
struct OpenDirectory {};

void CloseDirectory::operator()(OpenDirectory* directory) const noexcept { delete directory; }

OpenDirectoryPtr read_directory(const DirectoryPlace& place, const ReadOptions& options, StopFlags stop, Listing& out) {
    out.clear();
    const std::wstring directory = extended_path(place.path);
    BY_HANDLE_FILE_INFORMATION info{};
    auto dir = open_directory(directory, options.follow_symlinks, info);
    if (!dir) {
        out.open_error = dir.error();
        return nullptr;
    }
    const std::uint64_t device = info.dwVolumeSerialNumber;
    // Entries hold 64-bit fields: the batch buffer is aligned for them.
    thread_local std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    const DWORD buffer_bytes = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
    for (;;) {
        if (stop.raised()) {
            out.truncated = true;
            return nullptr;
        }
        if (!GetFileInformationByHandleEx(dir->get(), FileIdBothDirectoryInfo, buffer.data(), buffer_bytes)) {
            const DWORD error = GetLastError();
            if (error != ERROR_NO_MORE_FILES) add_listing_error(static_cast<int>(error), out);
            return nullptr;
        }
        for (std::size_t offset = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + offset);
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            const bool hidden = !options.include_hidden && !name.empty() && name[0] == L'.';
            if (!is_dot_or_dot_dot(name) && !hidden) add_entry(*entry, name, directory, device, options, out);
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
}

}  // namespace corvane::detail
