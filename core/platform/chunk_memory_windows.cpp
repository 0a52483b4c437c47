#include "core/platform/chunk_memory.hpp"

namespace corvane::detail {

void ChunkRelease::operator()(std::byte* chunk) const noexcept { delete[] chunk; }

// Large pages on Windows need a privilege that users rarely hold: every chunk is plain memory.
ChunkBytes allocate_chunk(std::size_t bytes, bool) { return ChunkBytes(new std::byte[bytes], ChunkRelease{}); }

}  // namespace corvane::detail
