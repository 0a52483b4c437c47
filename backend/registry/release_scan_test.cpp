// release_scan: a released scan is gone for every command, a running one stops first, and the
// worker of a released scan never brings its entry back.
#include <gtest/gtest.h>

#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// `more` is pasted in right after the id, so it must be empty or begin with a comma: with_id("s",
// R"(,"limit":10)") gives {"scan_id":"s","limit":10}.
std::string with_id(const std::string& scan_id, std::string_view more = "") {
    return R"({"scan_id":")" + scan_id + "\"" + std::string(more) + "}";
}

// The arguments are well formed for each command, so the refusal can come from the id alone. The
// list ends with release_scan itself: releasing the same id a second time is an error too.
void expect_not_found_everywhere(const Backend& backend, const std::string& scan_id) {
    const std::pair<std::string_view, std::string_view> calls[] = {
        {"get_scan_summary", ""},
        {"cancel_scan", ""},
        {"get_children", R"(,"sort":["name","asc"],"offset":0,"limit":10)"},
        {"get_top_items", R"(,"kind":"files","limit":10)"},
        {"get_extension_breakdown", R"(,"limit":10)"},
        {"reveal_item", R"(,"node_id":0)"},
        {"open_item", R"(,"node_id":0)"},
        {"trash_item", R"(,"node_id":1)"},
        {"release_scan", ""},
    };
    const std::string expected = R"({"kind":"scanNotFound","message":{"scan_id":")" + scan_id + R"("}})";
    for (const auto& [command, more] : calls) {
        const CommandResult result = backend.call(command, with_id(scan_id, more));
        EXPECT_EQ(result.kind, CommandResult::Kind::error) << command;
        EXPECT_EQ(result.body, expected) << command;
    }
}

TEST(ReleaseScan, AReleasedScanIsUnknownToEveryLaterCommand) {
    TempDir dir;
    write_file(dir / "a" / "b.txt", "hello");
    Backend backend;
    const std::string kept = backend.scan(dir.path());
    const std::string released = backend.scan(dir.path());

    const CommandResult result = backend.call("release_scan", with_id(released));
    ASSERT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
    EXPECT_EQ(result.body, "null");
    expect_not_found_everywhere(backend, released);

    // The other scan of the same root is untouched.
    const CommandResult children =
        backend.call("get_children", with_id(kept, R"(,"sort":["name","asc"],"offset":0,"limit":10)"));
    ASSERT_EQ(children.kind, CommandResult::Kind::ok);
    EXPECT_EQ(parse(children.body)["total"].GetUint64(), 1u);
    // Two scans were registered and one released, so a single entry is left in the registry.
    EXPECT_EQ((*backend.state->scans->lock())->size(), 1u);
}

TEST(ReleaseScan, ARunningScanIsCancelledAndItsWorkerLeavesNoEntryBehind) {
    TempDir dir;
    for (int i = 0; i < 20; ++i) write_file(dir / "d" / ("f" + std::to_string(i)), "x");
    Backend backend;
    auto gate = std::make_shared<GateChannel>();
    const std::string scan_id = backend.start(dir.path(), gate);
    ASSERT_TRUE(gate->wait_for_first_post());

    // The gate is still closed here, so release_scan has to answer without waiting for the worker
    // to end.
    ASSERT_EQ(backend.call("release_scan", with_id(scan_id)).body, "null");
    gate->open();
    ASSERT_TRUE(gate->wait_for_end());
    EXPECT_EQ(type_of(gate->messages().back()), "cancelled");
    expect_not_found_everywhere(backend, scan_id);
    // Checked after the final event, because the worker records its outcome before it posts that
    // event. An entry brought back by the worker would therefore be in the map by now.
    EXPECT_TRUE((*backend.state->scans->lock())->empty());
}

}  // namespace
}  // namespace corvane::desktop::testing
