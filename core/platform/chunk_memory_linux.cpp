#include "core/platform/chunk_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace corvane::detail {

void ChunkRelease::operator()(std::byte* chunk) const noexcept {
    if (mapped_bytes == 0) {
        delete[] chunk;
    } else {
        ::munmap(chunk, mapped_bytes);
    }
}

ChunkBytes allocate_chunk(std::size_t bytes, bool huge) {
    if (!huge || bytes == 0 || bytes % huge_page_bytes != 0) return ChunkBytes(new std::byte[bytes], ChunkRelease{});
    // A huge page must start on a 2 MiB boundary: map one page more than needed and give back
    // what lies before and after the aligned block.
    const std::size_t mapped = bytes + huge_page_bytes;
    void* region = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<std::byte*>(region);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t head = (huge_page_bytes - address % huge_page_bytes) % huge_page_bytes;
    if (head != 0) ::munmap(start, head);
    ::munmap(start + head + bytes, huge_page_bytes - head);
    std::byte* chunk = start + head;
    // Only advice: without huge pages the chunk works the same, page by page.
    (void)::madvise(chunk, bytes, MADV_HUGEPAGE);
    return ChunkBytes(chunk, ChunkRelease{bytes});
}

}  // namespace corvane::detail
