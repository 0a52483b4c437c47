// Comparing two scans through the dispatcher: the totals, the change keys on children and largest
// items, the entries gone from a folder, the largest changes, the refusals, and the index going
// with either scan.
#include <gtest/gtest.h>

#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// Scans one folder twice with changes in between. a.txt grows from 100 to 300 bytes and sub/b
// shrinks from 20 to 5; sub/gone (50) disappears; sub/new (7) and newdir/x (3) appear; keep stays
// at 10. The expected numbers in the tests below all follow from these sizes, so a change here
// shifts them.
struct TwoScans {
    TempDir dir;
    Backend backend;
    std::string before, after;

    TwoScans() {
        write_file(dir / "tree" / "a.txt", std::string(100, 'a'));
        write_file(dir / "tree" / "keep", std::string(10, 'k'));
        write_file(dir / "tree" / "sub" / "gone", std::string(50, 'g'));
        write_file(dir / "tree" / "sub" / "b", std::string(20, 'b'));
        // This scan has to be taken before the files are rewritten, as it is the base of every
        // comparison.
        before = backend.scan(dir / "tree");
        write_file(dir / "tree" / "a.txt", std::string(300, 'a'));
        write_file(dir / "tree" / "sub" / "b", std::string(5, 'b'));
        fs::remove(dir / "tree" / "sub" / "gone");
        write_file(dir / "tree" / "sub" / "new", std::string(7, 'n'));
        write_file(dir / "tree" / "newdir" / "x", std::string(3, 'x'));
        after = backend.scan(dir / "tree");
    }
    // `rest` is pasted in after the base id's closing quote, so it must be empty or start with a
    // comma.
    CommandResult call(std::string_view command, const std::string& rest) const {
        return backend.call(command, R"({"scan_id":")" + after + R"(","base_scan_id":")" + before + "\"" + rest + "}");
    }
    // The children of the root (or a folder), by name, with their change keys.
    rapidjson::Document children(const std::string& node = "") const {
        // Sorting by name fixes the positions: a.txt 0, keep 1, newdir 2, sub 3. Other tests pick
        // folders by these numbers. With `node` empty no node_id is sent, which means the root.
        const CommandResult page = call("get_children", node + R"(,"sort":{"by":"name","direction":"asc"},"offset":0,"limit":50)");
        EXPECT_EQ(page.kind, CommandResult::Kind::ok) << page.body;
        return parse(page.body);
    }
};

TEST(CompareCommands, TotalsOfWhatGrewShrankAppearedAndVanished) {
    const TwoScans scans;
    // Grown is 200 + 7 + 3 = 210 and shrunk is 15 + 50 = 65. The three added entries are new,
    // newdir and x, so a new folder counts as well as the file in it. The net change of sub is not
    // added on top of its files' changes.
    EXPECT_EQ(scans.call("compare_scans", "").body, R"({"grewBytes":210,"shrankBytes":65,"added":3,"removed":1})");
}

TEST(CompareCommands, ChildrenCarryTheirChangeAfterTheirOwnKeys) {
    const TwoScans scans;
    const rapidjson::Document page = scans.children();
    struct Expected {
        const char* name;
        std::int64_t change;
        bool is_new;
    };
    // sub held 20 + 50 = 70 bytes and now holds 5 + 7 = 12, a change of -58. An unchanged entry
    // still carries the keys, with 0, and a new folder's change is its whole size.
    const Expected expected[] = {{"a.txt", 200, false}, {"keep", 0, false}, {"newdir", 3, true}, {"sub", 5 + 7 - 70, false}};
    ASSERT_EQ(page["items"].Size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const rapidjson::Value& item = page["items"][static_cast<rapidjson::SizeType>(i)];
        EXPECT_STREQ(item["name"].GetString(), expected[i].name);
        EXPECT_EQ(item["changeLogicalBytes"].GetInt64(), expected[i].change) << expected[i].name;
        EXPECT_EQ(item["isNew"].GetBool(), expected[i].is_new) << expected[i].name;
        // Only the type is checked, since allocated sizes depend on the file system the test runs
        // on.
        EXPECT_TRUE(item["changeAllocatedBytes"].IsInt64());
        // The change keys come last, after every key the NodeInfo has.
        auto member = item.MemberEnd();
        EXPECT_STREQ((--member)->name.GetString(), "isNew");
        EXPECT_STREQ((--member)->name.GetString(), "changeAllocatedBytes");
        EXPECT_STREQ((--member)->name.GetString(), "changeLogicalBytes");
        // The fourth key from the end is the last one of NodeInfo itself, which shows that nothing
        // stands between its keys and the three added ones.
        EXPECT_STREQ((--member)->name.GetString(), "errorText");
    }
    // At 300 bytes a.txt is the largest file, so a limit of 1 leaves just that one.
    const CommandResult top = scans.call("get_top_items", R"(,"kind":"files","limit":1)");
    EXPECT_EQ(parse(top.body)[0]["changeLogicalBytes"].GetInt64(), 200) << top.body;
}

TEST(CompareCommands, RemovedEntriesOfAFolderWithTheirOldSizes) {
    const TwoScans scans;
    // Position 3 in name order is sub. The id comes from the newer scan, as get_removed expects.
    const std::string sub = std::to_string(scans.children()["items"][3]["id"].GetUint());
    const rapidjson::Document removed =
        parse(scans.call("get_removed", R"(,"node_id":)" + sub + R"(,"offset":0,"limit":10)").body);
    ASSERT_EQ(removed["total"].GetUint64(), 1u);
    EXPECT_STREQ(removed["items"][0]["name"].GetString(), "gone");
    // The item shows the size it had in the older scan, and its change is the same number negated.
    EXPECT_EQ(removed["items"][0]["logicalBytes"].GetUint64(), 50u);
    EXPECT_EQ(removed["items"][0]["changeLogicalBytes"].GetInt64(), -50);
    // At the root, what vanished inside its folders too, so the list accounts for the totals.
    const rapidjson::Document at_root =
        parse(scans.call("get_removed", R"(,"node_id":0,"offset":0,"limit":10)").body);
    // gone lies one level down in sub and is still listed for the root, once.
    ASSERT_EQ(at_root["total"].GetUint64(), 1u);
    EXPECT_STREQ(at_root["items"][0]["name"].GetString(), "gone");
    // The path names the inner folder, which the item's name alone doesn't tell.
    EXPECT_EQ(std::string(at_root["items"][0]["path"].GetString()),
              (fs::path(canonical_text(scans.dir / "tree" / "sub")) / "gone").string());
    // A folder that is itself new lost nothing; a node the scan does not have is refused.
    const std::string newdir = std::to_string(scans.children()["items"][2]["id"].GetUint());
    EXPECT_EQ(parse(scans.call("get_removed", R"(,"node_id":)" + newdir + R"(,"offset":0,"limit":10)").body)["total"].GetUint64(), 0u);
    // 999 is far above the handful of nodes in this tree.
    EXPECT_EQ(scans.call("get_removed", R"(,"node_id":999,"offset":0,"limit":10)").body,
              R"({"kind":"invalidNode","message":{"message":"node 999 does not exist in this scan"}})");
}

TEST(CompareCommands, LargestChangesEitherWay) {
    const TwoScans scans;
    // Turns each item into "name change", so that one comparison checks the order, the sign and
    // the amount.
    const auto names = [&](const char* kind) {
        const CommandResult result = scans.call("get_top_changes", std::string(R"(,"kind":")") + kind + R"(","limit":10)");
        EXPECT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
        std::vector<std::string> shown;
        const rapidjson::Document items = parse(result.body);
        for (const auto& item : items.GetArray())
            shown.push_back(std::string(item["name"].GetString()) + " " + std::to_string(item["changeLogicalBytes"].GetInt64()));
        return shown;
    };
    // Largest first, and files only: newdir also grew by 3 but isn't listed.
    EXPECT_EQ(names("grew"), (std::vector<std::string>{"a.txt 200", "new 7", "x 3"}));
    // sub lost 58 bytes but is a folder, and gone has no node in the newer scan, so b with 5 - 20
    // = -15 is the only entry.
    EXPECT_EQ(names("shrank"), (std::vector<std::string>{"b -15"}));
    // An unknown kind is refused while the arguments are read, so the body is plain text and not
    // an error object.
    EXPECT_EQ(scans.call("get_top_changes", R"(,"kind":"other","limit":10)").body,
              "invalid args `kind` for command `get_top_changes`: unknown variant `other`, expected `grew` or `shrank`");
}

TEST(CompareCommands, RefusalsAndAScanComparedWithItself) {
    TwoScans scans;
    // The folder lies beside tree, not inside it, so its scan has another root and can't be
    // compared.
    write_file(scans.dir / "elsewhere" / "f", "1");
    const std::string other = scans.backend.scan(scans.dir / "elsewhere");
    const CommandResult foreign = scans.backend.call(
        "compare_scans", R"({"scan_id":")" + scans.after + R"(","base_scan_id":")" + other + R"("})");
    EXPECT_STREQ(parse(foreign.body)["kind"].GetString(), "invalidPath") << foreign.body;
    const CommandResult unknown =
        scans.backend.call("compare_scans", R"({"scan_id":")" + scans.after + R"(","base_scan_id":"nope"})");
    // The newer id is valid here, so the error has to name the base id.
    EXPECT_EQ(unknown.body, R"({"kind":"scanNotFound","message":{"scan_id":"nope"}})");
    const CommandResult children_unknown = scans.backend.call(
        "get_children", R"({"scan_id":")" + scans.after +
                            R"(","base_scan_id":"nope","sort":{"by":"name","direction":"asc"},"offset":0,"limit":5})");
    // get_children given a base id must fail in the same way as compare_scans.
    EXPECT_EQ(children_unknown.body, unknown.body);
    const CommandResult itself = scans.backend.call(
        "compare_scans", R"({"scan_id":")" + scans.after + R"(","base_scan_id":")" + scans.after + R"("})");
    // The same id in both roles passes the check of the roots, and every node matches itself.
    EXPECT_EQ(itself.body, R"({"grewBytes":0,"shrankBytes":0,"added":0,"removed":0})");
}

// How many change indexes the registry keeps in all.
std::size_t kept_indexes(const Backend& backend) {
    // The lock is held only while counting and is let go on return, so later backend calls can
    // take it.
    auto guard = backend.state->scans->lock();
    std::size_t count = 0;
    for (const auto& [id, entry] : **guard) count += entry.changes.size();
    return count;
}

TEST(CompareCommands, TheIndexGoesWithEitherScan) {
    // The two rounds cover the two ways an index goes. Releasing the base has to remove it from
    // the other scan's entry, while releasing the newer scan takes it away along with the entry
    // that holds it. Each round needs fresh scans, because a release can't be undone.
    for (const bool release_base : {true, false}) {
        TwoScans scans;
        ASSERT_EQ(scans.call("compare_scans", "").kind, CommandResult::Kind::ok);
        ASSERT_EQ(scans.call("compare_scans", "").kind, CommandResult::Kind::ok);
        // Storing a second index for the same base would make this 2.
        EXPECT_EQ(kept_indexes(scans.backend), 1u) << "built once, then reused";
        const std::string released = release_base ? scans.before : scans.after;
        scans.backend.call("release_scan", R"({"scan_id":")" + released + R"("})");
        EXPECT_EQ(kept_indexes(scans.backend), 0u);
        // Either missing id is enough for the refusal, even though the other scan is still there.
        EXPECT_STREQ(parse(scans.call("compare_scans", "").body)["kind"].GetString(), "scanNotFound");
    }
}

}  // namespace
}  // namespace corvane::desktop::testing
