// The JSON form of a comparison's totals: what compare_scans answers and `diff --json` prints.
#pragma once

#include "core/compare/change_index.hpp"
#include "core/records/records_json.hpp"

namespace corvane::json {

inline void write(Writer& w, const ChangeTotals& totals) {
    w.StartObject();
    w.Key("grewBytes");
    w.Uint64(totals.grew_bytes);
    w.Key("shrankBytes");
    w.Uint64(totals.shrank_bytes);
    w.Key("added");
    w.Uint64(totals.added);
    w.Key("removed");
    w.Uint64(totals.removed);
    w.EndObject();
}

}  // namespace corvane::json
