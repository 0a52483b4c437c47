/*
 * Holds trashed items in a map under random ids: a restore takes its item out and, if it fails,
 * puts it back under the same id, with one mutex held around each access to the map.
 */
#include "backend/actions/trash_ledger.hpp"

#include <array>
#include <cstdint>

#include "backend/registry/secure_random.hpp"

namespace corvane::desktop {

namespace {

// 16 random bytes as 32 lower-case hexadecimal digits.
std::expected<std::string, std::string> new_trash_id() {
    std::array<std::uint8_t, 16> bytes{};
    if (auto filled = fill_secure_random(bytes); !filled) return std::unexpected(filled.error());
    constexpr char digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        // High half first, leading zero kept: byte 0x0A gives "0a".
        id += digits[byte >> 4];
        id += digits[byte & 0x0F];
    }
    return id;
}

}  // namespace

std::expected<std::string, std::string> TrashLedger::add(TrashedItem item) {
    auto id = new_trash_id();
    if (!id) return id;
    // Locked only once the id exists, so other threads never wait on the random source.
    const std::lock_guard lock(mutex_);
    items_.insert_or_assign(*id, std::move(item));
    return id;
}

std::optional<TrashedItem> TrashLedger::take(std::string_view trash_id) {
    const std::lock_guard lock(mutex_);
    auto found = items_.find(std::string(trash_id));
    if (found == items_.end()) return std::nullopt;
    // Moved out before the erase, which destroys the map's element.
    TrashedItem item = std::move(found->second);
    items_.erase(found);
    return item;
}

void TrashLedger::keep(std::string trash_id, TrashedItem item) {
    const std::lock_guard lock(mutex_);
    items_.insert_or_assign(std::move(trash_id), std::move(item));
}

}  // namespace corvane::desktop
