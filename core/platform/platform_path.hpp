// How paths are spelled on this system: the separator the walk puts between a folder and a name,
// the characters that end a component, and a name joined to its folder's path. Windows also
// accepts '/', except in the extended-length form that the backend's canonical paths take.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

#ifdef _WIN32
inline constexpr char path_separator = '\\';
constexpr bool is_path_separator(char c) { return c == '\\' || c == '/'; }
#else
inline constexpr char path_separator = '/';
constexpr bool is_path_separator(char c) { return c == '/'; }
#endif

// One separator between a directory path and a name; none after a path that already ends in one.
inline std::string join_path(std::string_view directory, std::string_view name) {
    std::string path;
    path.reserve(directory.size() + 1 + name.size());
    path += directory;
    if (!path.empty() && !is_path_separator(path.back())) path += path_separator;
    path += name;
    return path;
}

// True when `path` is `folder` or lies below it, compared by whole components of the raw bytes
// (no file system is asked).
inline bool path_within(std::string_view path, std::string_view folder) {
    if (!path.starts_with(folder)) return false;
    return path.size() == folder.size() || (!folder.empty() && is_path_separator(folder.back())) ||
           is_path_separator(path[folder.size()]);
}

}  // namespace corvane
