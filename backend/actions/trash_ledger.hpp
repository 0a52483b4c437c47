// The items this program moved to the trash, by the trash id it gave each: what `restore_items`
// may put back. Only ids issued here are known, so a caller can never have an arbitrary trash
// entry moved anywhere. Safe to use from several threads.
#pragma once

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "backend/actions/platform.hpp"

namespace corvane::desktop {

class TrashLedger {
public:
    // Remembers the item under a new random id and answers it; the error is the random source's.
    std::expected<std::string, std::string> add(TrashedItem item);
    // Takes the item out, so only one caller ever restores it; nothing for an unknown id.
    std::optional<TrashedItem> take(std::string_view trash_id);
    // Puts an item back under its id after a restore that left it in the trash.
    void keep(std::string trash_id, TrashedItem item);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, TrashedItem> items_;
};

}  // namespace corvane::desktop
