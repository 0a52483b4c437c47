// Storage that grows in fixed chunks: appending never moves or copies what is stored, so a
// growing tree never needs twice its size, and references to stored items stay valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/platform/chunk_memory.hpp"

namespace corvane::detail {

// Items of a trivial type T (plain records, stored by copying their bytes).
template <class T, std::size_t ChunkBits>
class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    static constexpr std::size_t chunk_size = std::size_t{1} << ChunkBits;

    T& push_back(const T& value) {
        if (size_ == chunks_.size() * chunk_size) {
            chunks_.push_back(allocate_chunk(chunk_size * sizeof(T), !chunks_.empty()));
        }
        T& slot = (*this)[size_];
        slot = value;
        ++size_;
        return slot;
    }
    T& operator[](std::size_t i) { return items(i >> ChunkBits)[i & (chunk_size - 1)]; }
    const T& operator[](std::size_t i) const { return items(i >> ChunkBits)[i & (chunk_size - 1)]; }
    std::size_t size() const { return size_; }
    std::size_t memory_bytes() const {
        return chunks_.size() * chunk_size * sizeof(T) + chunks_.capacity() * sizeof(chunks_[0]);
    }

private:
    T* items(std::size_t chunk) const { return reinterpret_cast<T*>(chunks_[chunk].get()); }

    std::vector<ChunkBytes> chunks_;
    std::size_t size_ = 0;
};

// Names packed one after another in chunks of 2 MiB; a name never spans two chunks.
class NameArena {
public:
    static constexpr unsigned offset_bits = 21;
    static constexpr std::size_t chunk_size = std::size_t{1} << offset_bits;
    static constexpr std::size_t max_name = 0xFFFF;

    // Returns the name's position: chunk index << offset_bits | offset in the chunk.
    std::uint64_t append(std::string_view name) {
        if (chunks_.empty() || used_ + name.size() > chunk_size) {
            chunks_.push_back(allocate_chunk(chunk_size, !chunks_.empty()));
            used_ = 0;
        }
        std::uint64_t position = (std::uint64_t{chunks_.size() - 1} << offset_bits) | used_;
        if (!name.empty()) std::memcpy(bytes(chunks_.size() - 1) + used_, name.data(), name.size());
        used_ += name.size();
        return position;
    }
    std::string_view get(std::uint64_t position, std::size_t length) const {
        return {bytes(position >> offset_bits) + (position & (chunk_size - 1)), length};
    }
    std::size_t memory_bytes() const {
        return chunks_.size() * chunk_size + chunks_.capacity() * sizeof(chunks_[0]);
    }

private:
    char* bytes(std::size_t chunk) const { return reinterpret_cast<char*>(chunks_[chunk].get()); }

    std::vector<ChunkBytes> chunks_;
    std::size_t used_ = 0;
};

}  // namespace corvane::detail
