// Memory for the tree's fixed-size chunks. Touching fresh memory costs a page fault every
// 4 KiB, which for a tree of a million entries is a large part of building it; a chunk that asks
// for huge pages (Linux's transparent huge pages, where the system offers them) costs one fault
// per 2 MiB instead. Only chunks past an array's first ask, so a small tree keeps paying for
// the pages it touches and no more.
#pragma once

#include <cstddef>
#include <memory>

namespace corvane::detail {

inline constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;

struct ChunkRelease {
    std::size_t mapped_bytes = 0;  // 0: from the free store
    void operator()(std::byte* chunk) const noexcept;
};
using ChunkBytes = std::unique_ptr<std::byte[], ChunkRelease>;

// `bytes` of uninitialised memory, aligned for any scalar; asks for huge pages when `huge` and
// `bytes` is a whole number of them. Throws std::bad_alloc when no memory is left.
ChunkBytes allocate_chunk(std::size_t bytes, bool huge);

}  // namespace corvane::detail
