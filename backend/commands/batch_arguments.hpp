// The list arguments of trash_items and restore_items: 1 to max_batch_items entries, each read
// whole or the call refused with the bridge's failure text, e.g.
//   invalid args `items` for command `trash_items`: invalid length 0, expected 1 to 10000 items
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "backend/actions/trash_items.hpp"
#include "backend/commands/arguments.hpp"

namespace corvane::desktop {

// An array of {"node_id": u32, "expected_path": string}.
Arg<std::vector<TrashRequest>> trash_requests(const Arguments& args, std::string_view key);
// An array of strings.
Arg<std::vector<std::string>> trash_ids(const Arguments& args, std::string_view key);

}  // namespace corvane::desktop
