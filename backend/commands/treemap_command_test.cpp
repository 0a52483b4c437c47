// get_treemap and get_node_path through the dispatcher: the answers' shapes and their failures.
#include <gtest/gtest.h>

#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// Checks the map and the node path against one small scan shared by the suite. The sizes are
// chosen to be told apart: 6000 bytes of mp4 beside a docs folder of 3000 + 1000 bytes of txt,
// 10000 in all, and an empty file that adds an entry but no area.
class TreemapCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<TempDir>();
        write_file(*dir_ / "big.mp4", std::string(6000, 'v'));
        write_file(*dir_ / "docs" / "a.txt", std::string(3000, 't'));
        write_file(*dir_ / "docs" / "b.txt", std::string(1000, 't'));
        write_file(*dir_ / "empty.bin", "");
        backend_ = std::make_unique<Backend>();
        scan_id_ = backend_->scan(dir_->path());
    }
    static void TearDownTestSuite() {
        // Released before the folder that it scanned is removed.
        backend_.reset();
        dir_.reset();
    }
    // Puts the shared scan's id in front of `rest`, which must be empty or begin with a comma.
    static CommandResult call(std::string_view command, const std::string& rest) {
        return backend_->call(command, R"({"scan_id":")" + scan_id_ + "\"" + rest + "}");
    }
    // Searches the root's direct children and nothing deeper: big.mp4, docs and empty.bin. The
    // files in docs have to be looked up through a page of that folder. A missing name is recorded
    // as a failure, and the 0 returned after it is the root's id.
    static std::uint32_t id_of(std::string_view name) {
        const auto page = parse(call("get_children", R"(,"sort":["name","asc"],"offset":0,"limit":10)").body);
        for (const auto& item : page["items"].GetArray())
            if (std::string_view(item["name"].GetString()) == name) return item["id"].GetUint();
        ADD_FAILURE() << "no entry named " << name;
        return 0;
    }

    static inline std::unique_ptr<TempDir> dir_;
    static inline std::unique_ptr<Backend> backend_;
    static inline std::string scan_id_;
};

TEST_F(TreemapCommand, AnswersTheLayoutAsOneCompactObject) {
    // Leaves out node_id and min_tile; the comparison below spells out null and 2, so it fails if
    // either default changes.
    const CommandResult absent = call("get_treemap", R"(,"width":100,"height":60,"measure":"logicalBytes")");
    ASSERT_EQ(absent.kind, CommandResult::Kind::ok) << absent.body;
    EXPECT_EQ(absent, call("get_treemap", R"(,"node_id":null,"width":100,"height":60,"measure":"logicalBytes","min_tile":2)"));
    const auto map = parse(absent.body);
    std::vector<std::string> keys;
    // RapidJSON keeps members in the order they were parsed, so this checks the order of the keys
    // as well as their names.
    for (const auto& member : map.GetObject()) keys.emplace_back(member.name.GetString());
    EXPECT_EQ(keys, (std::vector<std::string>{"nodeId", "width", "height", "measure", "totalBytes", "truncated",
                                              "extensions", "tiles", "labels"}));
    EXPECT_EQ(map["nodeId"].GetUint(), 0u);
    EXPECT_EQ(map["totalBytes"].GetUint64(), 10000u);
    EXPECT_FALSE(map["truncated"].GetBool());
    // The largest extension comes first: mp4 has 6000 bytes, txt 4000.
    EXPECT_STREQ(map["extensions"][0].GetString(), "mp4");
    // root, big.mp4, docs, a.txt, b.txt: seven numbers each, the root covering the whole map
    const auto& tiles = map["tiles"];
    // The tiles are one flat array, not an array of arrays. Five nodes have a size above zero,
    // which makes 35 numbers; empty.bin has no tile.
    ASSERT_EQ(tiles.Size(), 5u * 7u);
    // In tile order: id 0, x 0, y 0, width 100, height 60, depth 0 and colour 0, the colour of a
    // folder's area.
    const unsigned root[] = {0, 0, 0, 100, 60, 0, 0};
    for (unsigned i = 0; i < 7; ++i) EXPECT_EQ(tiles[i].GetUint(), root[i]) << i;
    // Number 7 is the id of the second tile. The larger child is laid out first, and big.mp4 with
    // 6000 bytes is ahead of docs with 4000.
    EXPECT_EQ(tiles[7].GetUint(), id_of("big.mp4"));
    // Labels for the tiles large enough, never the root: the tile's index, name and size.
    const auto& labels = map["labels"];
    ASSERT_GE(labels.Size(), 1u);
    for (const auto& label : labels.GetArray()) EXPECT_GT(label[0].GetUint(), 0u);
    // A label points to its tile by position in the list, not by node id: tile 1 starts at number
    // 1 * 7 of the flat array, the one checked above.
    EXPECT_EQ(labels[0][0].GetUint(), 1u);
    EXPECT_STREQ(labels[0][1].GetString(), "big.mp4");
    EXPECT_EQ(labels[0][2].GetUint64(), 6000u);
}

// Covers three failures. The unknown and the unfinished scan are asked of a local backend with a
// held walk; the missing node is asked of the shared, finished scan.
TEST_F(TreemapCommand, FailsLikeTheOtherQueries) {
    Backend backend;
    TempDir dir;
    write_file(dir / "x", "x");
    auto gate = std::make_shared<GateChannel>();
    const std::string running = backend.start(dir.path(), gate);
    ASSERT_TRUE(gate->wait_for_first_post());
    const std::pair<std::string_view, std::string_view> queries[] = {
        {"get_treemap", R"(,"width":10,"height":10,"measure":"allocatedBytes")"},
        {"get_node_path", R"(,"node_id":0)"},
    };
    for (const auto& [command, rest] : queries) {
        EXPECT_EQ(backend.call(command, R"({"scan_id":"no-such-scan")" + std::string(rest) + "}").body,
                  R"({"kind":"scanNotFound","message":{"scan_id":"no-such-scan"}})");
        EXPECT_EQ(backend.call(command, R"({"scan_id":")" + running + "\"" + std::string(rest) + "}").body,
                  R"({"kind":"scanNotReady","message":{"scan_id":")" + running + R"("}})");
    }
    // The walk has to end before the local folder and backend are destroyed, the folder being the
    // first to go.
    gate->open();
    ASSERT_TRUE(gate->wait_for_end());

    for (std::string_view command : {"get_treemap", "get_node_path"}) {
        // This goes to the shared scan, whose six nodes have the ids 0 to 5, so 77 is well past
        // the end. One argument text serves both commands, although a node path has no use for a
        // size or a measure.
        const CommandResult result = call(command, R"(,"node_id":77,"width":10,"height":10,"measure":"logicalBytes")");
        EXPECT_EQ(result.kind, CommandResult::Kind::error);
        EXPECT_EQ(result.body, R"({"kind":"invalidNode","message":{"message":"node 77 does not exist in this scan"}})");
    }
}

TEST_F(TreemapCommand, NodePathListsTheRecordsFromTheRootDown) {
    const std::uint32_t docs = id_of("docs");
    // Sorted by name with a limit of 1, so the single item is a.txt and not b.txt.
    const auto page = parse(call("get_children", R"(,"node_id":)" + std::to_string(docs) + R"(,"sort":["name","asc"],"offset":0,"limit":1)").body);
    const std::uint32_t a_txt = page["items"][0]["id"].GetUint();
    const CommandResult result = call("get_node_path", R"(,"node_id":)" + std::to_string(a_txt));
    ASSERT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
    const auto chain = parse(result.body);
    // The node itself is part of its chain: the root, docs and a.txt.
    ASSERT_EQ(chain.Size(), 3u);
    EXPECT_EQ(chain[0]["id"].GetUint(), 0u);
    EXPECT_EQ(chain[1]["id"].GetUint(), docs);
    EXPECT_STREQ(chain[2]["name"].GetString(), "a.txt");
    EXPECT_EQ(chain[2]["logicalBytes"].GetUint64(), 3000u);
    // One path for the node and the root's: a folder between is its parent's path and its name.
    EXPECT_EQ(chain[0]["path"].GetString(), canonical_text(dir_->path()));
    EXPECT_TRUE(chain[1]["path"].IsNull());
    EXPECT_STREQ(chain[1]["name"].GetString(), "docs");
    EXPECT_EQ(chain[2]["path"].GetString(), canonical_text(*dir_ / "docs" / "a.txt"));
}

// Past the bytes an answer may hold, the dispatcher answers tooLarge instead of the answer.
TEST_F(TreemapCommand, AnAnswerPastTheLimitIsRefused) {
    const std::string rest = R"(,"sort":["name","asc"],"offset":0,"limit":10)";
    const CommandResult whole = call("get_children", rest);
    ASSERT_EQ(whole.kind, CommandResult::Kind::ok) << whole.body;
    // The limit belongs to the backend shared by the suite, so the old value is kept to be put
    // back.
    const std::size_t limit = backend_->state->max_answer_bytes;
    // Tries both sides of the boundary with a body of known length: one byte below it the answer
    // is refused, and at exactly that length it still fits, so the limit itself is allowed.
    backend_->state->max_answer_bytes = whole.body.size() - 1;
    const CommandResult refused = call("get_children", rest);
    backend_->state->max_answer_bytes = whole.body.size();
    const CommandResult fits = call("get_children", rest);
    // Restored before the first assertion on the results, because a failing ASSERT leaves the test
    // at once and the later tests would run with the small limit.
    backend_->state->max_answer_bytes = limit;
    ASSERT_EQ(refused.kind, CommandResult::Kind::error) << refused.body;
    const auto error = parse(refused.body);
    EXPECT_STREQ(error["kind"].GetString(), "tooLarge");
    // The message has to name the command whose answer was too large.
    EXPECT_NE(std::string_view(error["message"]["message"].GetString()).find("get_children"), std::string_view::npos);
    EXPECT_EQ(fits, whole);
}

}  // namespace
}  // namespace corvane::desktop::testing
