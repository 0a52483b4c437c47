// Storage that grows in fixed chunks: appending never moves or copies what is stored, so a
// growing tree never needs twice its size, and references to stored items stay valid.
//
// Chunks are shared: a snapshot (share()) holds the chunks written so far without copying them.
// share() marks every chunk shared; the writer's next change of an item already stored in a
// shared chunk first copies that chunk (copy on write), while appending past the snapshot's
// end writes into the chunk in place, where no snapshot reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/platform/chunk_memory.hpp"

namespace corvane::detail {

using SharedChunk = std::shared_ptr<std::byte[]>;

inline SharedChunk new_chunk(std::size_t bytes, bool huge) { return SharedChunk(allocate_chunk(bytes, huge)); }

// Items of a trivial type T (plain records, stored by copying their bytes).
template <class T, std::size_t ChunkBits>
class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

public:
    static constexpr std::size_t chunk_size = std::size_t{1} << ChunkBits;

    T& push_back(const T& value) {
        if (size_ == chunks_.size() * chunk_size) {
            chunks_.push_back(new_chunk(chunk_size * sizeof(T), !chunks_.empty()));
            shared_.push_back(false);
        }
        T& slot = items(chunks_.size() - 1)[size_ & (chunk_size - 1)];
        slot = value;
        ++size_;
        return slot;
    }
    // An item to change: its chunk is copied first when a snapshot shares it.
    T& mutable_at(std::size_t i) {
        const std::size_t chunk = i >> ChunkBits;
        if (shared_[chunk]) unshare(chunk);
        return items(chunk)[i & (chunk_size - 1)];
    }
    const T& operator[](std::size_t i) const { return items(i >> ChunkBits)[i & (chunk_size - 1)]; }
    std::size_t size() const { return size_; }
    std::size_t memory_bytes() const {
        return chunks_.size() * chunk_size * sizeof(T) + chunks_.capacity() * sizeof(chunks_[0]);
    }

    // A read-only copy of the items stored so far that shares their chunks.
    ChunkedArray share() {
        shared_.assign(chunks_.size(), true);
        ChunkedArray copy;
        copy.chunks_ = chunks_;
        copy.shared_ = shared_;
        copy.size_ = size_;
        return copy;
    }

private:
    T* items(std::size_t chunk) const { return reinterpret_cast<T*>(chunks_[chunk].get()); }

    void unshare(std::size_t chunk) {
        const std::size_t used = std::min(chunk_size, size_ - chunk * chunk_size);
        SharedChunk own = new_chunk(chunk_size * sizeof(T), chunk != 0);
        std::memcpy(own.get(), chunks_[chunk].get(), used * sizeof(T));
        chunks_[chunk] = std::move(own);
        shared_[chunk] = false;
    }

    std::vector<SharedChunk> chunks_;
    std::vector<bool> shared_;  // per chunk: a snapshot may hold it
    std::size_t size_ = 0;
};

// Names packed one after another in chunks of 2 MiB; a name never spans two chunks. Names are
// never changed once stored, so a snapshot shares every chunk as it is.
class NameArena {
public:
    static constexpr unsigned offset_bits = 21;
    static constexpr std::size_t chunk_size = std::size_t{1} << offset_bits;
    static constexpr std::size_t max_name = 0xFFFF;

    // Returns the name's position: chunk index << offset_bits | offset in the chunk.
    std::uint64_t append(std::string_view name) {
        if (chunks_.empty() || used_ + name.size() > chunk_size) {
            chunks_.push_back(new_chunk(chunk_size, !chunks_.empty()));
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
    // A read-only copy of the names stored so far that shares their chunks.
    NameArena share() const { return *this; }

private:
    char* bytes(std::size_t chunk) const { return reinterpret_cast<char*>(chunks_[chunk].get()); }

    std::vector<SharedChunk> chunks_;
    std::size_t used_ = 0;
};

}  // namespace corvane::detail
