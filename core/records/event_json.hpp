// Scan events as compact JSON text: the same bytes json::write gives, made faster for the one
// event a walk sends per entry. A progress event's path is its folder's path followed by a name,
// and consecutive events share the folder: its escaped form is kept and only the name is
// escaped anew. Every other event, and any path that is not valid UTF-8, goes through the
// generic writer.
#pragma once

#include <string>
#include <string_view>

#include <rapidjson/stringbuffer.h>

#include "core/records/records_json.hpp"
#include "core/walk/walker.hpp"

namespace corvane::json {

class EventText {
public:
    EventText();
    EventText(const EventText&) = delete;
    EventText& operator=(const EventText&) = delete;

    // Appends the event's JSON text to `out`.
    void append(const ScanEvent& event, std::string& out);

    // Appends a progress event's JSON text to `out`; false, appending nothing, when its path is not
    // valid UTF-8 (`append` then writes it in the lossy form). Checking and writing are one pass.
    bool append_progress(const event::Progress& progress, std::string& out);

private:
    bool use_folder(std::string_view path);

    std::string folder_;          // the folder part of the last progress path, raw, separator included
    std::string folder_escaped_;  // the same as JSON string content
    bool folder_ok_ = true;       // folder_ is valid UTF-8 (folder_escaped_ is its form)
    rapidjson::StringBuffer buffer_;
    Writer writer_;
};

}  // namespace corvane::json
