// The fast event text must be byte for byte what the generic writer gives, whatever came before:
// it keeps the last progress path's folder between events.
#include "core/records/event_json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace std::string_literals;

TEST(EventText, SameBytesAsTheGenericWriterInAnyOrder) {
    const ScanSummary summary{"/r", 10, std::nullopt, 7, 4, 1, 1, false};
    // Paths in the order a walk could send them: the same folder in a row, into a subfolder and
    // back out, folders and names that need escapes, that are not valid text, or have no folder.
    const std::vector<std::string> paths = {
        "/r/a.txt",
        "/r/b.txt",
        "/r/sub/c",
        "/r/sub/deeper/d",
        "/r/sub/e \"quoted\" \\ back",
        "/r/tab\there\n\x01\x1f\x7f",
        "/r/caf\xC3\xA9/\xE2\x82\xAC.txt",
        "/r/caf\xC3\xA9/x",
        "/r/bad\xFF/name",
        "/r/bad\xFF/other",
        "/r/ok/bad\xC3",
        "/r/ok/fine",
        "/r/ok/\xE2\x82",
        "/r/\"q\"/\\n",
        "/r/\"q\"/n",
        "/r/",
        "no-folder",
        "",
        "\xF0\x9F\x98\x80/\xF0\x9F\x98\x80",
        "/",
        "/r/sub",
    };
    std::vector<ScanEvent> events;
    events.emplace_back(event::Started{"/r"});
    std::uint64_t n = 0;
    for (const std::string& path : paths) {
        events.emplace_back(event::Progress{++n, n * 1000, path});
        if (n == 5) events.emplace_back(event::Error{"/r/bad\xFF", "Permission denied (os error 13)"});
    }
    events.emplace_back(event::Progress{std::numeric_limits<std::uint64_t>::max(), 0, "/r/a.txt"});
    events.emplace_back(event::Completed{summary});
    events.emplace_back(event::Cancelled{summary});

    json::EventText text;
    std::string out = "kept";
    std::string expected = "kept";
    for (const ScanEvent& event : events) {
        text.append(event, out);
        expected += json::to_json(event);
        ASSERT_EQ(out, expected) << "after " << json::to_json(event);
    }
}

}  // namespace
}  // namespace corvane
