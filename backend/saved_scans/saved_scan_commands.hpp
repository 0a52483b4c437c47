// The commands on saved scans: list them, open one as a scan (like a scan file: its items are
// refused actions until the root is scanned anew), forget one. Without a store every list is
// empty and every id unknown.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"
#include "backend/registry/channel_events.hpp"

namespace corvane::desktop {

// Saves finished scans in the user's cache folder (cache_folder.hpp) from now on; nothing when the
// environment names no such folder.
void save_scans_in_cache_folder(AppState& state);

// [{"id","root","savedAt","summary"}…], newest first.
std::expected<std::string, AppError> list_saved_scans(AppState& state);
// The new scan's id; scanNotFound (carrying the saved id) for an id no saved scan has.
std::expected<std::string, AppError> open_saved_scan(AppState& state, std::string_view saved_id,
                                                     std::unique_ptr<ChannelEvents> stream);
// null; scanNotFound for an id no saved scan has.
std::expected<std::string, AppError> forget_saved_scan(AppState& state, std::string_view saved_id);

}  // namespace corvane::desktop
