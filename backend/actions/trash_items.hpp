// Several items moved to the trash in one command, and items this program trashed put back.
// Each item is checked and moved on its own: one refused or failing item never stops the others,
// and the answer holds one result per item, in the order asked.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "backend/actions/platform.hpp"
#include "backend/errors/app_error.hpp"
#include "backend/registry/app_state.hpp"

namespace corvane::desktop {

// The most items one trash_items or restore_items call takes.
inline constexpr std::size_t max_batch_items = 10'000;

struct TrashRequest {
    std::uint32_t node_id = 0;
    std::string expected_path;
};

// {"results":[{"ok":{"trashId"}} | {"error":AppError}, …],"status":ScanStatus}. Each item is
// checked exactly as trash_item checks one; a node listed twice is refused the second time. The
// scan's own failures (scanNotFound, scanNotReady, internal, unsafePath for a scan read from a
// file) answer for the whole call, before anything is moved. Once an item has moved the answer
// always carries the results: "status" is null when the scan can no longer be read (released
// meanwhile, or its lock poisoned).
std::expected<std::string, AppError> trash_items(AppState& state, Platform& platform, std::string_view scan_id,
                                                 std::span<const TrashRequest> items);

// {"results":[{"ok":{"path"}} | {"error":AppError}, …]}: each item put back to where it was when
// that place is free; an id this program did not issue, or already put back, is refused.
std::expected<std::string, AppError> restore_items(AppState& state, Platform& platform,
                                                   std::span<const std::string> trash_ids);

}  // namespace corvane::desktop
