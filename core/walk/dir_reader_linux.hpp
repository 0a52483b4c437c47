// How the Linux directory step reaches a folder below a held ancestor: in one call where the
// kernel resolves a path without following links (openat2), otherwise one folder at a time.
#pragma once

namespace corvane::detail {

// From now on, folders are reached one at a time even where the kernel could do it in one call
// (true), or in one call again where it can (false): tests take the older kernels' way with it.
void resolve_folder_by_folder(bool always);

}  // namespace corvane::detail
