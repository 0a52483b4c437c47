#include "core/walk/held_directory.hpp"

namespace corvane::detail {

bool HoldLimit::try_take() {
    // Counted up first and back when over: the count may pass the limit for a moment, the open
    // directories never do.
    if (held_.fetch_add(1, std::memory_order_relaxed) < most_) return true;
    give_back();
    return false;
}

void HoldLimit::give_back() { held_.fetch_sub(1, std::memory_order_relaxed); }

HeldDirectory::~HeldDirectory() {
    directory_.reset();
    limit_.give_back();
}

std::shared_ptr<const HeldDirectory> hold(OpenDirectoryPtr directory, HoldLimit* limit) {
    if (!directory || !limit || !limit->try_take()) return nullptr;
    try {
        return std::make_shared<const HeldDirectory>(std::move(directory), *limit);
    } catch (...) {
        limit->give_back();
        throw;
    }
}

}  // namespace corvane::detail
