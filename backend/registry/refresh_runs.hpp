// Refreshing one folder of a finished scan: the folder is walked again on a worker of its own,
// as a scan is, and a new tree with that folder's fresh subtree is registered as a new scan.
// The refreshed scan is left as it is.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"
#include "backend/registry/channel_events.hpp"

namespace corvane::desktop {

// Answers the new scan's id. Fails with the lookup's errors (internal, scanNotFound,
// scanNotReady, invalidNode), unsafePath for a scan read from a file, or invalidPath when the
// node is no folder or the folder is gone.
// The stream carries the walk's events; its final event holds the new tree's whole summary and
// arrives once the new entry holds its outcome. A cancelled refresh ends "cancelled" holding the
// refreshed scan's tree unchanged.
std::expected<std::string, AppError> refresh_folder(AppState& state, std::string_view scan_id, std::uint32_t node_id,
                                                    std::unique_ptr<ChannelEvents> stream);

}  // namespace corvane::desktop
