// How paths are spelled on this system: the separator the walk puts between a folder and a name,
// and the characters that end a component. Windows also accepts '/', except in the
// extended-length form that the backend's canonical paths take.
#pragma once

namespace corvane {

#ifdef _WIN32
inline constexpr char path_separator = '\\';
constexpr bool is_path_separator(char c) { return c == '\\' || c == '/'; }
#else
inline constexpr char path_separator = '/';
constexpr bool is_path_separator(char c) { return c == '/'; }
#endif

}  // namespace corvane
