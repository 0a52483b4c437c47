// get_children, get_top_items, get_extension_breakdown and find_nodes through the dispatcher.
#include <gtest/gtest.h>

#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// Runs the queries against one real scan shared by the suite. The root holds top.txt and the
// folder many, whose 5001 empty files are one more than a page of children may list. Each of them
// has an extension of its own, which with txt makes 5002 extensions, far above the list cap of
// 1000. The tests read the shared scan and must not change it, since they may run in any order.
class QueryCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();  // shared by the suite: the big folder is made and scanned once
        write_file(*dir_ / "top.txt", "abc");
        for (int i = 0; i < 5001; ++i) write_file(*dir_ / "many" / ("f" + std::to_string(i) + ".e" + std::to_string(i)), "");
        // The scan comes last: files written after it would be missing from the tree.
        backend_ = std::make_unique<Backend>();
        scan_id_ = backend_->scan(dir_->path());
    }
    static void TearDownTestSuite() {
        // The backend goes first, while the folder it scanned still exists.
        backend_.reset();
        dir_.reset();
    }

    static CommandResult call(std::string_view command, const std::string& args) {
        return backend_->call(command, args);
    }
    // Closes the object after `rest`, which must be empty or begin with a comma: `,"limit":3`
    // gives {"scan_id":"…","limit":3}.
    static std::string with_scan(const std::string& rest) { return R"({"scan_id":")" + scan_id_ + "\"" + rest + "}"; }
    // Finds the folder's id by its name in the root's listing, so the tests don't depend on the
    // order in which the walk numbered the nodes. A limit of 10 is enough for the root's two
    // entries.
    static std::uint32_t many_id() {
        const auto page = parse(call("get_children", with_scan(R"(,"sort":["name","asc"],"offset":0,"limit":10)")).body);
        for (const auto& item : page["items"].GetArray())
            if (std::string_view(item["name"].GetString()) == "many") return item["id"].GetUint();
        ADD_FAILURE() << "no folder named many";
        return 0;
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::unique_ptr<Backend> backend_;
    static inline std::string scan_id_;
};

TEST_F(QueryCommands, AnAbsentOrNullNodeIdMeansTheRoot) {
    // The sort is spelled as an object here and as a pair in the other tests, so both forms are
    // covered.
    const std::string sort = R"(,"sort":{"by":"name","direction":"asc"},"offset":0,"limit":10)";
    const CommandResult absent = call("get_children", with_scan(sort));
    const CommandResult null = call("get_children", with_scan(R"(,"node_id":null)" + sort));
    const CommandResult zero = call("get_children", with_scan(R"(,"node_id":0)" + sort));
    ASSERT_EQ(absent.kind, CommandResult::Kind::ok) << absent.body;
    // Compares kind and body as a whole: the three spellings must give the same text, not just the
    // same records.
    EXPECT_EQ(absent, null);
    EXPECT_EQ(absent, zero);
    const auto page = parse(absent.body);
    EXPECT_EQ(page["total"].GetUint64(), 2u);
    EXPECT_STREQ(page["items"][0]["name"].GetString(), "many");
    EXPECT_STREQ(page["items"][1]["name"].GetString(), "top.txt");
}

TEST_F(QueryCommands, LimitsAreClampedAndEchoed) {
    struct Case {
        std::string command;
        std::string args;
        std::size_t items;
    };
    // The limits and offsets are pasted into JSON text, so the largest 64-bit number reaches the
    // parser exactly as written. With 5001 children, offset 4990 leaves 5001 - 4990 = 11 whatever
    // the limit. The one folder below the root is many, hence a single item for directories.
    const std::string many = std::to_string(many_id());
    const Case cases[] = {
        {"get_children", R"(,"node_id":)" + many + R"(,"sort":["name","asc"],"offset":0,"limit":100000)", 5000},
        {"get_children", R"(,"node_id":)" + many + R"(,"sort":["name","asc"],"offset":0,"limit":18446744073709551615)",
         5000},
        {"get_children", R"(,"node_id":)" + many + R"(,"sort":["name","asc"],"offset":4990,"limit":100000)", 11},
        {"get_children", R"(,"node_id":)" + many + R"(,"sort":["name","asc"],"offset":0,"limit":0)", 0},
        {"get_top_items", R"(,"kind":"files","limit":5000)", 1000},
        {"get_top_items", R"(,"kind":"directories","limit":5000)", 1},  // never the root
        {"get_top_items", R"(,"kind":"files","limit":0)", 0},
        {"get_extension_breakdown", R"(,"limit":5000)", 1000},
        {"get_extension_breakdown", R"(,"limit":3)", 3},
    };
    for (const Case& c : cases) {
        const CommandResult result = call(c.command, with_scan(c.args));
        ASSERT_EQ(result.kind, CommandResult::Kind::ok) << c.command << c.args << result.body;
        const auto answer = parse(result.body);
        // The children come as an object with an items array; the other two commands answer a bare
        // array, whose own size is checked.
        if (c.command == "get_children") {
            EXPECT_EQ(answer["items"].Size(), c.items) << c.args;
            // The total stays 5001 for each page, even for the one with no items.
            EXPECT_EQ(answer["total"].GetUint64(), 5001u);
        } else {
            EXPECT_EQ(answer.Size(), c.items) << c.command << c.args;
        }
    }
    const auto clamped = parse(
        call("get_children", with_scan(R"(,"node_id":)" + many + R"(,"sort":["name","asc"],"offset":7,"limit":100000)"))
            .body);
    // The echoed limit is the clamped one, while the offset comes back as it was sent.
    EXPECT_EQ(clamped["limit"].GetUint64(), 5000u);
    EXPECT_EQ(clamped["offset"].GetUint64(), 7u);
    const auto zero = parse(
        call("get_children", with_scan(R"(,"node_id":)" + many + R"(,"sort":["name","asc"],"offset":0,"limit":0)")).body);
    EXPECT_EQ(zero["limit"].GetUint64(), 0u) << "a limit of 0 reaches the engine as 0";
    EXPECT_EQ(zero["total"].GetUint64(), 5001u);
}

TEST_F(QueryCommands, FindNodesCountsEveryMatchAndListsTheLargestUpToTheClamp) {
    struct Case {
        std::string query;
        std::uint64_t limit;
        std::uint64_t total;
        std::size_t items;
    };
    // The total counts matches beyond the limit: "f1" finds 1 + 10 + 100 + 1000 = 1111 names and
    // lists 1000. "F1" and "*.TXT" show that case is ignored. In "f?.e?" each ? stands for one
    // character, which leaves the ten names f0.e0 to f9.e9; "many" matches the folder but none of
    // the files in it, as names are searched and not paths.
    const Case cases[] = {
        {"f1", 5000, 1111, 1000},  // f1, f10 to f19, f100 to f199, f1000 to f1999
        {"F1", 2, 1111, 2},
        {"f1", 0, 1111, 0},
        {"*.TXT", 10, 1, 1},
        {"f?.e?", 100, 10, 10},
        {"many", 10, 1, 1},
        {std::string(1024, 'x'), 10, 0, 0},  // the longest text there may be
    };
    for (const Case& c : cases) {
        const CommandResult result = call(
            "find_nodes", with_scan(R"(,"query":)" + json_string(c.query) + R"(,"limit":)" + std::to_string(c.limit)));
        ASSERT_EQ(result.kind, CommandResult::Kind::ok) << c.query << result.body;
        const auto answer = parse(result.body);
        EXPECT_EQ(answer["total"].GetUint64(), c.total) << c.query;
        const auto& items = answer["items"];
        ASSERT_EQ(items.Size(), c.items) << c.query;
        // The files in "many" are all empty: equal sizes keep the listing order.
        for (rapidjson::SizeType i = 1; i < items.Size(); ++i)
            EXPECT_LT(items[i - 1]["id"].GetUint(), items[i]["id"].GetUint()) << c.query;
    }
}

// Compares find_nodes with get_node_path as text, so a field that is missing, added or in another
// order in one of them fails the test.
TEST_F(QueryCommands, FindNodesWritesTheRecordsEveryQueryWrites) {
    const CommandResult found = call("find_nodes", with_scan(R"(,"query":"top","limit":10)"));
    ASSERT_EQ(found.kind, CommandResult::Kind::ok) << found.body;
    const std::uint32_t id = parse(found.body)["items"][0]["id"].GetUint();
    // The chain's last record is the node's own (a NodeInfo holds no nested object).
    const std::string chain = call("get_node_path", with_scan(R"(,"node_id":)" + std::to_string(id))).body;
    // Cuts the last record out of the array, without the closing bracket. For `[{A},{B}]`, 9
    // characters long, last is 5 and the length is 9 - 1 - 5 = 3, which gives `{B}`. This relies
    // on no name or path in that record containing an opening brace.
    const std::size_t last = chain.rfind('{');
    ASSERT_NE(last, std::string::npos) << chain;
    EXPECT_EQ(found.body, R"({"total":1,"items":[)" + chain.substr(last, chain.size() - 1 - last) + "]}");
}

// The tree holds the root, top.txt, many and its 5001 files, 5004 nodes in all. So 5004 is the
// first id past the end, and 4294967295 is the largest a 32-bit id can be.
TEST_F(QueryCommands, ANodeTheTreeDoesNotHoldAnswersInvalidNode) {
    // Ids 0 to 5003 are taken.
    for (std::string_view id : {"5004", "4294967295"}) {
        const CommandResult result =
            call("get_children", with_scan(R"(,"node_id":)" + std::string(id) + R"(,"sort":["name","asc"],"offset":0,"limit":1)"));
        EXPECT_EQ(result.kind, CommandResult::Kind::error);
        EXPECT_EQ(result.body,
                  R"({"kind":"invalidNode","message":{"message":"node )" + std::string(id) + R"( does not exist in this scan"}})");
    }
}

// Uses a backend and a folder of its own, so that the held walk stays apart from the shared scan.
// A running walk can be browsed once it has a snapshot; these answers are those of a walk that has
// none yet.
TEST_F(QueryCommands, UnknownScansAnswerScanNotFoundAndRunningOnesScanNotReady) {
    Backend backend;
    TempDir dir;
    write_file(dir / "x", "x");
    auto gate = std::make_shared<GateChannel>();
    const std::string running = backend.start(dir.path(), gate);
    // Waits until the walk has posted to the gate, so the queries below meet a scan that is known
    // and still under way.
    ASSERT_TRUE(gate->wait_for_first_post());
    const std::pair<std::string_view, std::string_view> queries[] = {
        {"get_children", R"(,"sort":["name","asc"],"offset":0,"limit":1)"},
        {"get_top_items", R"(,"kind":"files","limit":1)"},
        {"get_extension_breakdown", R"(,"limit":1)"},
        {"find_nodes", R"(,"query":"x","limit":1)"},
    };
    for (const auto& [command, rest] : queries) {
        const CommandResult unknown = backend.call(command, R"({"scan_id":"no-such-scan")" + std::string(rest) + "}");
        EXPECT_EQ(unknown.body, R"({"kind":"scanNotFound","message":{"scan_id":"no-such-scan"}})");
        const CommandResult not_ready = backend.call(command, R"({"scan_id":")" + running + "\"" + std::string(rest) + "}");
        EXPECT_EQ(not_ready.kind, CommandResult::Kind::error);
        EXPECT_EQ(not_ready.body, R"({"kind":"scanNotReady","message":{"scan_id":")" + running + R"("}})");
    }
    // Opened after the last query, as the walk could finish from here on. The end is awaited
    // because the folder is declared after the backend and so is removed first, which must not
    // happen under a running walk.
    gate->open();
    ASSERT_TRUE(gate->wait_for_end());
}

}  // namespace
}  // namespace corvane::desktop::testing
