// Failures of the call itself: the bridge's plain strings, decided before any handler runs; and a
// handler that fails by an exception.
#include <stdexcept>

#include <gtest/gtest.h>

#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// One call and the exact text it must fail with. `args` owns its string because some cases are
// pieced together at run time; the two views refer to string literals, which live as long as the
// program.
struct FailCase {
    std::string_view command;
    std::string args;
    std::string_view failure;
};

// A bare object member without the enclosing braces, meant to be spliced into a larger argument
// object.
constexpr std::string_view sort = R"("sort":{"by":"name","direction":"asc"})";

// Many calls have several things wrong at once, and the expected text shows which one wins. With
// {"root":true,"progress_channel":"nope"} both values are bad and `root` is reported, since
// start_scan reads it first. The order of the keys in the JSON plays no part: {"options":5} is
// reported for the missing `root`. A handler that reads its arguments in another order breaks
// these cases even if it accepts the same calls.
TEST(DispatcherArguments, FailuresNameTheFirstBadArgumentInTableOrder) {
    // Leaves the object open after a valid `scan_id` and `sort`, so that a case can append the
    // later arguments. Each use has to supply the closing brace; adding just that brace gives the
    // case where `offset` is missing.
    const std::string children_prefix = R"({"scan_id":"s",)" + std::string(sort);
    // Several values sit right at a limit: 4294967296 is 2 to the power 32, one more than a u32
    // holds, 16385 is one past the largest treemap side, and 1025 letters are one past the longest
    // search text. 2.0 is refused for a u32 although it is a whole number, because it is written
    // as floating point. Options given as an array of four booleans are accepted, as the complaint
    // about the channel that follows shows.
    const FailCase cases[] = {
        {"cancel_scan", "{}", "command cancel_scan missing required key scan_id"},
        {"get_scan_summary", R"({"scanId":"x"})", "command get_scan_summary missing required key scan_id"},
        {"cancel_scan", R"({"scan_id":5})",
         "invalid args `scan_id` for command `cancel_scan`: invalid type: integer `5`, expected a string"},
        {"get_scan_summary", R"({"scan_id":null})",
         "invalid args `scan_id` for command `get_scan_summary`: invalid type: null, expected a string"},
        // start_scan: root, options, progress_channel
        {"start_scan", R"({"options":5})", "command start_scan missing required key root"},
        {"start_scan", R"({"root":"/"})", "command start_scan missing required key options"},
        {"start_scan", R"({"root":"/","options":{"includeHidden":true,"followSymlinks":true,"computeAllocated":true}})",
         "invalid args `options` for command `start_scan`: missing field `stayOnFilesystem`"},
        {"start_scan", R"({"root":"/","options":[true,true,true,true]})",
         "command start_scan missing required key progress_channel"},
        {"start_scan", R"({"root":"/","options":[true,true,true,true],"progress_channel":"nope"})",
         "invalid args `progress_channel` for command `start_scan`: unknown channel"},
        {"start_scan", R"({"root":true,"progress_channel":"nope"})",
         "invalid args `root` for command `start_scan`: invalid type: boolean `true`, expected a string"},
        // get_children: scan_id, node_id (optional), sort, offset, limit
        {"get_children", R"({"limit":-1})", "command get_children missing required key scan_id"},
        {"get_children", R"({"scan_id":"s","limit":-1})", "command get_children missing required key sort"},
        {"get_children", R"({"scan_id":"s","node_id":4294967296})",
         "invalid args `node_id` for command `get_children`: invalid value: integer `4294967296`, expected u32"},
        {"get_children", R"({"scan_id":"s","node_id":-1})",
         "invalid args `node_id` for command `get_children`: invalid value: integer `-1`, expected u32"},
        {"get_children", R"({"scan_id":"s","node_id":"3"})",
         "invalid args `node_id` for command `get_children`: invalid type: string \"3\", expected u32"},
        {"get_children", R"({"scan_id":"s","sort":{"by":"size","direction":"asc"}})",
         "invalid args `sort` for command `get_children`: unknown variant `size`, expected one of `name`, "
         "`logicalBytes`, `allocatedBytes`, `kind`"},
        {"get_children", R"({"scan_id":"s","sort":{"by":"kind","direction":"up"}})",
         "invalid args `sort` for command `get_children`: unknown variant `up`, expected `asc` or `desc`"},
        {"get_children", children_prefix + "}", "command get_children missing required key offset"},
        {"get_children", children_prefix + R"(,"offset":1.5,"limit":1})",
         "invalid args `offset` for command `get_children`: invalid type: floating point `1.5`, expected u64"},
        {"get_children", children_prefix + R"(,"offset":0,"limit":-1})",
         "invalid args `limit` for command `get_children`: invalid value: integer `-1`, expected u64"},
        // get_top_items: scan_id, kind, limit
        {"get_top_items", R"({"scan_id":"s","limit":1})", "command get_top_items missing required key kind"},
        {"get_top_items", R"({"scan_id":"s","kind":"file","limit":-1})",
         "invalid args `kind` for command `get_top_items`: unknown variant `file`, expected `files` or `directories`"},
        {"get_top_items", R"({"scan_id":"s","kind":"files","limit":"10"})",
         "invalid args `limit` for command `get_top_items`: invalid type: string \"10\", expected u64"},
        {"get_extension_breakdown", R"({"scan_id":"s"})", "command get_extension_breakdown missing required key limit"},
        // item commands: scan_id, node_id (null is no node here)
        {"reveal_item", R"({"scan_id":"s"})", "command reveal_item missing required key node_id"},
        {"open_item", R"({"scan_id":"s","node_id":null})",
         "invalid args `node_id` for command `open_item`: invalid type: null, expected u32"},
        {"trash_item", R"({"scan_id":"s","node_id":2.0})",
         "invalid args `node_id` for command `trash_item`: invalid type: floating point `2.0`, expected u32"},
        // get_treemap: scan_id, node_id (optional), width, height, measure, min_tile (optional)
        {"get_treemap", R"({"width":10})", "command get_treemap missing required key scan_id"},
        {"get_treemap", R"({"scan_id":"s","height":10})", "command get_treemap missing required key width"},
        {"get_treemap", R"({"scan_id":"s","node_id":"0","width":10})",
         "invalid args `node_id` for command `get_treemap`: invalid type: string \"0\", expected u32"},
        {"get_treemap", R"({"scan_id":"s","width":0,"height":10})",
         "invalid args `width` for command `get_treemap`: invalid value: integer `0`, expected an integer from 1 to 16384"},
        {"get_treemap", R"({"scan_id":"s","width":10,"height":16385})",
         "invalid args `height` for command `get_treemap`: invalid value: integer `16385`, expected an integer from 1 to "
         "16384"},
        {"get_treemap", R"({"scan_id":"s","width":-3,"height":10})",
         "invalid args `width` for command `get_treemap`: invalid value: integer `-3`, expected an integer from 1 to 16384"},
        {"get_treemap", R"({"scan_id":"s","width":10.5,"height":10})",
         "invalid args `width` for command `get_treemap`: invalid type: floating point `10.5`, expected u32"},
        {"get_treemap", R"({"scan_id":"s","width":10,"height":10})", "command get_treemap missing required key measure"},
        {"get_treemap", R"({"scan_id":"s","width":10,"height":10,"measure":"size"})",
         "invalid args `measure` for command `get_treemap`: unknown variant `size`, expected `logicalBytes` or "
         "`allocatedBytes`"},
        {"get_treemap", R"({"scan_id":"s","width":10,"height":10,"measure":1})",
         "invalid args `measure` for command `get_treemap`: invalid type: integer `1`, expected a string"},
        {"get_treemap", R"({"scan_id":"s","width":10,"height":10,"measure":"logicalBytes","min_tile":99999})",
         "invalid args `min_tile` for command `get_treemap`: invalid value: integer `99999`, expected an integer from 0 "
         "to 16384"},
        // find_nodes: scan_id, query, limit
        {"find_nodes", R"({"query":"x","limit":1})", "command find_nodes missing required key scan_id"},
        {"find_nodes", R"({"scan_id":"s","limit":-1})", "command find_nodes missing required key query"},
        {"find_nodes", R"({"scan_id":"s","query":["x"],"limit":1})",
         "invalid args `query` for command `find_nodes`: invalid type: sequence, expected a string"},
        {"find_nodes", R"({"scan_id":"s","query":"","limit":-1})",
         "invalid args `query` for command `find_nodes`: invalid length 0, expected a search text of 1 to 1024 bytes of "
         "UTF-8"},
        {"find_nodes", R"({"scan_id":"s","query":")" + std::string(1025, 'x') + R"(","limit":1})",
         "invalid args `query` for command `find_nodes`: invalid length 1025, expected a search text of 1 to 1024 bytes "
         "of UTF-8"},
        // a lone surrogate is valid JSON but decodes to bytes that are not UTF-8
        {"find_nodes", R"({"scan_id":"s","query":"a\udc80","limit":1})",
         "invalid args `query` for command `find_nodes`: invalid value: a string that is not valid UTF-8, expected a "
         "search text of 1 to 1024 bytes of UTF-8"},
        {"find_nodes", R"({"scan_id":"s","query":"*.so"})", "command find_nodes missing required key limit"},
        {"find_nodes", R"({"scan_id":"s","query":"*.so","limit":1.5})",
         "invalid args `limit` for command `find_nodes`: invalid type: floating point `1.5`, expected u64"},
        // get_node_path: scan_id, node_id (null is no node here)
        {"get_node_path", R"({"scan_id":"s"})", "command get_node_path missing required key node_id"},
        {"get_node_path", R"({"scan_id":"s","node_id":null})",
         "invalid args `node_id` for command `get_node_path`: invalid type: null, expected u32"},
        // names are matched exactly
        {"foo", "{}", "Command foo not found"},
        {"Get_children", "{}", "Command Get_children not found"},
        {"list_volumes ", "{}", "Command list_volumes  not found"},
        // the argument text must be one JSON object
        {"get_children", "[1]", "invalid args for command `get_children`: invalid type: sequence, expected a map"},
        {"list_volumes", "null", "invalid args for command `list_volumes`: invalid type: null, expected a map"},
    };
    // One backend serves the whole table, so a case must not depend on what an earlier one left
    // behind. None starts a scan: they are all expected to fail on the call itself.
    Backend backend;
    for (const FailCase& c : cases) {
        const CommandResult result = backend.call(c.command, c.args);
        // The kind matters as much as the text. An unknown scan id is answered with Kind::error,
        // as the id `abc` is further down, so getting Kind::fail for the id `s` shows that the
        // arguments were judged before the scan was looked up.
        EXPECT_EQ(result.kind, CommandResult::Kind::fail) << c.command << " " << c.args << " -> " << result.body;
        // The body is compared in full and not by prefix, so a change of wording in the argument
        // readers shows up here.
        EXPECT_EQ(result.body, c.failure) << c.command << " " << c.args;
    }
}

// Covers the ways the text can fail to parse: nothing at all, an object that is not closed, extra
// text after a complete object, and a raw byte 0xFF inside a string. The last is written as an
// ordinary literal because a raw string would keep the escape as four characters.
TEST(DispatcherArguments, ArgumentTextThatIsNotJsonFailsReadably) {
    Backend backend;
    for (std::string_view text : {"", "{", R"({"scan_id":"s"} x)", "{\"scan_id\":\"\xff\"}"}) {
        const CommandResult result = backend.call("cancel_scan", text);
        EXPECT_EQ(result.kind, CommandResult::Kind::fail) << text;
        // Only the start is compared. The rest is RapidJSON's message and a byte offset, so the
        // test does not depend on the library's wording.
        EXPECT_TRUE(result.body.starts_with("invalid args for command `cancel_scan`: ")) << result.body;
    }
}

// Handlers ask for the keys they know and do not look for others, so extra keys do no harm,
// whatever their type.
TEST(DispatcherArguments, UnusedKeysAreIgnoredAndListVolumesNeedsNone) {
    Backend backend;
    EXPECT_EQ(backend.call("list_volumes", R"({"whatever":[1,2]})").kind, CommandResult::Kind::ok);
    // The text `ignored` would be refused as a `node_id` by commands that read one as a u32. This
    // command reads only `scan_id`, so the call gets past its arguments.
    const CommandResult result = backend.call("get_scan_summary", R"({"scan_id":"abc","node_id":"ignored"})");
    EXPECT_EQ(result.kind, CommandResult::Kind::error);
    // Kind::error with scanNotFound, and not Kind::fail, is the evidence that the arguments were
    // accepted and the lookup was reached.
    EXPECT_EQ(result.body, R"({"kind":"scanNotFound","message":{"scan_id":"abc"}})");
}

// A system facility that throws, as one out of memory would.
class ThrowingPlatform : public Platform {
public:
    // The item operations report success with empty results. They are here because the class has
    // to be complete to be created; the test below calls none of them.
    std::expected<void, std::string> reveal(const ItemLocation&) override { return {}; }
    std::expected<void, std::string> open(const ItemLocation&) override { return {}; }
    std::expected<TrashEntry, std::string> trash(const ItemLocation&) override { return TrashEntry{}; }
    std::expected<std::string, std::string> restore(const TrashedItem&) override { return std::string(); }
    // Throws instead of returning an error, since the signature has no room for one. The text is
    // repeated in the expected answer below, so the two must be changed together.
    std::vector<VolumeInfo> list_volumes() override { throw std::runtime_error("injected failure"); }
};

// Shows that an exception in a command ends in an ordinary answer and that the same dispatcher can
// be used afterwards.
TEST(Dispatcher, ACommandThatThrowsAnswersInternalAndTheNextOneRuns) {
    auto state = std::make_shared<AppState>();
    // Built directly and not through Backend, so that the throwing platform can be put in place.
    const Dispatcher dispatcher(state, std::make_shared<ThrowingPlatform>());
    // The empty braces pass an empty channel resolver. That is enough here, since neither command
    // in this test reads a channel argument.
    const CommandResult failed = dispatcher.dispatch("list_volumes", "{}", {});
    // The whole result is compared, kind and body. The text joins the prefix added by dispatch and
    // the exception's own words, and it sits in a `message` field inside the outer `message`
    // object.
    EXPECT_EQ(failed, (CommandResult{CommandResult::Kind::error,
                                     R"({"kind":"internal","message":{"message":"internal error: injected failure"}})"}));
    // The second command uses the same state and dispatcher as the failed one. An unknown id is
    // enough to prove the point: the usual scanNotFound answer means the handler ran and could
    // search the state.
    EXPECT_EQ(dispatcher.dispatch("get_scan_summary", R"({"scan_id":"abc"})", {}).body,
              R"({"kind":"scanNotFound","message":{"scan_id":"abc"}})");
}

}  // namespace
}  // namespace corvane::desktop::testing
