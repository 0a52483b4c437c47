// The directories a walk keeps open so that their subdirectories are opened relative to them.
// A directory is held while tasks below it may still be read, and only while there is room:
// the number held at once is bounded, so a wide, deep tree cannot use up the process's
// descriptors. A directory that finds no room is closed once read; the tasks below it are then
// opened from the nearest ancestor that is held, by the longer path below it.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "core/walk/dir_reader.hpp"

namespace corvane::detail {

// How many directories a walk holds open at most. Depth first, the held ones are about the
// ancestors of the folders being read, so deeper trees than this walk on from a held ancestor.
inline constexpr std::size_t max_held_directories = 64;

// The count of directories held, shared by every thread of one walk.
class HoldLimit {
public:
    explicit HoldLimit(std::size_t most = max_held_directories) : most_(most) {}
    HoldLimit(const HoldLimit&) = delete;
    HoldLimit& operator=(const HoldLimit&) = delete;

    // True when a place was free and is now taken; give_back() frees it.
    bool try_take();
    void give_back();

private:
    const std::size_t most_;
    std::atomic<std::size_t> held_{0};
};

// One directory held open, giving its place back when the last task below it lets go.
class HeldDirectory {
public:
    HeldDirectory(OpenDirectoryPtr directory, HoldLimit& limit) : directory_(std::move(directory)), limit_(limit) {}
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;
    ~HeldDirectory();

    const OpenDirectory* get() const { return directory_.get(); }

private:
    OpenDirectoryPtr directory_;
    HoldLimit& limit_;
};

// Holds the open `directory` when `limit` has room; otherwise closes it and answers nullptr.
std::shared_ptr<const HeldDirectory> hold(OpenDirectoryPtr directory, HoldLimit* limit);

}  // namespace corvane::detail
