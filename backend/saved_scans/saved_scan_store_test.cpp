// The store of saved scans: what a save writes and a list reads back, the retention, and the
// files a list skips (each told once in the log) and the folders a save cannot use.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "core/testing/tree_builder.hpp"
#include "backend/saved_scans/saved_scan_store.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

using corvane::testing::build_tree;
using corvane::testing::dir;
using corvane::testing::file;

// The lines sit behind a shared pointer that the closure copies, so the log given to a store keeps
// working after its `LogLines` is gone, as with the temporary `LogLines{}.log()` below, and a test
// still sees each line through its own copy.
struct LogLines {
    std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
    SavedScanStore::Log log() const {
        return [lines = lines](std::string_view line) { lines->emplace_back(line); };
    }
};

// Two files, one of `size` bytes and one of 2 bytes in a subfolder, so the logical total is `size`
// + 2: a tree made with 3 totals 5.
ScanTree tree_of(const std::string& root, std::uint64_t size) {
    return build_tree(dir("", {file("a", size), dir("d", {file("b", 2)})}), root);
}

TEST(SavedScanStore, ASavedScanIsListedAndReadsBack) {
    TempDir cache;
    SavedScanStore store(cache / "scans");
    const ScanTree tree = tree_of("/data/photos", 1000);
    auto saved = store.save(tree);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_TRUE(is_saved_scan_id(saved->id));
    const auto listed = store.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, saved->id);
    EXPECT_EQ(listed[0].root, "/data/photos");
    EXPECT_EQ(listed[0].summary_json, json::to_json(tree.summary()));
    auto found = store.find(saved->id);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->file, saved->file);
    EXPECT_TRUE(store.forget(saved->id));
    EXPECT_TRUE(store.list().empty());
    EXPECT_TRUE(fs::is_empty(cache / "scans")) << "both files are gone";
    // Forgetting is not repeatable: the second call finds nothing under the id and answers false.
    EXPECT_FALSE(store.forget(saved->id));
}

TEST(SavedScanStore, ASaveClearsTheTemporaryFilesOfSavesStoppedLongAgo) {
    TempDir cache;
    SavedScanStore store(cache / "scans");
    ASSERT_TRUE(store.save(tree_of("/r", 1)).has_value());
    // Both names have the form of a scan file with a `.part-` ending; the test tells them apart by
    // age alone.
    const fs::path stopped = cache / "scans" / "28bb195b-1bab-4180-a6fc-b982d065fb16-1.scan.json.zst.part-old";
    const fs::path writing = cache / "scans" / "28bb195b-1bab-4180-a6fc-b982d065fb16-2.scan.json.zst.part-new";
    write_file(stopped, "");
    write_file(writing, "");
    // Only this file is set back, by two hours. The other keeps the time it was just written, so
    // the next save must remove one and leave the other.
    fs::last_write_time(stopped, fs::file_time_type::clock::now() - std::chrono::hours(2));
    ASSERT_TRUE(store.save(tree_of("/s", 1)).has_value());
    EXPECT_FALSE(fs::exists(stopped));
    EXPECT_TRUE(fs::exists(writing)) << "perhaps another program's save in progress";
    // The part file that stays behind must not be counted as a saved scan.
    EXPECT_EQ(store.list().size(), 2u);
}

TEST(SavedScanStore, IdsThatAreNoSavedScanFindNothing) {
    TempDir cache;
    SavedScanStore store(cache / "scans");
    ASSERT_TRUE(store.save(tree_of("/r", 1)).has_value());
    write_file(cache / "outside.meta", "{}");
    // An empty id, one that would reach `outside.meta` if it were simply joined to the folder, a
    // well-formed id that was never saved, free text and an absolute path. Neither a find nor a
    // forget may accept them.
    for (const char* id : {"", "../outside", "00000000-0000-4000-8000-000000000000", "not an id", "/etc/passwd"}) {
        EXPECT_FALSE(store.find(id).has_value()) << id;
        EXPECT_FALSE(store.forget(id)) << id;
    }
    EXPECT_TRUE(fs::exists(cache / "outside.meta"));
}

TEST(SavedScanStore, KeepsTheNewestFivePerRootAndABoundInAll) {
    TempDir cache;
    SavedScanStore store(cache / "scans", Retention{.per_root = 5, .total_bytes = std::uint64_t{1} << 30});
    std::vector<std::string> ids;
    // The saves run from `ids[0]`, the oldest, to `ids[6]`. With five kept per root, the sixth
    // save pushes out `ids[0]` and the seventh `ids[1]`.
    for (int i = 0; i < 7; ++i) ids.push_back(store.save(tree_of("/r", 100 + i)).value().id);
    const std::string other = store.save(tree_of("/other", 5)).value().id;
    std::vector<std::string> listed;
    for (const SavedScan& saved : store.list()) listed.push_back(saved.id);
    // Newest first. `/other` counts against its own root's limit, so six scans are listed although
    // only five of `/r` remain.
    EXPECT_EQ(listed, (std::vector<std::string>{other, ids[6], ids[5], ids[4], ids[3], ids[2]}));

    // A bound in bytes that holds about two files: the oldest go first, the newest always stays.
    const std::uint64_t one = store.list().front().file_bytes;
    // If `one` were 100 bytes, the bound would be 250: two such files take 200 and fit, a third
    // would make 300 and does not. The half leaves room for small differences in file size.
    SavedScanStore tight(cache / "scans", Retention{.per_root = 5, .total_bytes = 2 * one + one / 2});
    const std::string newest = tight.save(tree_of("/third", 7)).value().id;
    const auto kept = tight.list();
    // `/r` had just five scans, within its own limit, so it is the bound in bytes that removes
    // them all here.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, newest);
    EXPECT_EQ(kept[1].id, other);
}

TEST(SavedScanStore, AReplacingSaveUpdatesTheSavedScanItNamesAndNoOther) {
    TempDir cache;
    SavedScanStore store(cache / "scans");
    const auto older = store.save(tree_of("/r", 1)).value();
    const auto newest = store.save(tree_of("/r", 2)).value();
    // The older scan refreshed: it is updated, the root's newest saved scan stays as it was.
    const auto replaced = store.save(tree_of("/r", 3), SaveRequest{.replace_id = older.id}).value();
    EXPECT_EQ(replaced.id, older.id);
    // The id stays but the file name changes, so anything that kept the old path must look the
    // scan up again by its id.
    EXPECT_NE(replaced.file, older.file);
    EXPECT_FALSE(fs::exists(older.file)) << "the replaced scan file is removed";
    EXPECT_TRUE(fs::exists(newest.file));
    const auto listed = store.list();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, older.id) << "the update is the newest save";
    // The refreshed tree was made with 3, and 3 + 2 in the subfolder gives 5; the older save would
    // have shown 3.
    EXPECT_NE(listed[0].summary_json.find("\"totalLogicalBytes\":5"), std::string::npos) << listed[0].summary_json;
    EXPECT_EQ(listed[1].id, newest.id);
    EXPECT_EQ(listed[1].summary_json, newest.summary_json);
    // A saved scan of another root, or one that is gone, is never taken over: a new one is saved.
    for (const std::string& id : {newest.id, std::string("00000000-0000-4000-8000-000000000009")}) {
        // The first id exists but belongs to `/r`, not `/other`; the second is well formed but was
        // never saved. Both must lead to a save under a new id, not to an error.
        const auto added = store.save(tree_of("/other", 1), SaveRequest{.replace_id = id});
        ASSERT_TRUE(added.has_value()) << added.error();
        EXPECT_NE(added->id, id);
    }
    // The two scans of `/r` plus one new scan from each round of the loop.
    EXPECT_EQ(store.list().size(), 4u);
}

TEST(SavedScanStore, APartialTreeIsNeverSaved) {
    TempDir cache;
    SavedScanStore store(cache / "scans");
    const auto complete = store.save(tree_of("/r", 1)).value();
    ScanTree partial = tree_of("/r", 7);
    partial.set_cancelled(true);
    // Tried as a new save and as a replacing one, since a refused replacement must also leave the
    // complete scan it names untouched.
    for (const SaveRequest& request : {SaveRequest{}, SaveRequest{.replace_id = complete.id}}) {
        const auto saved = store.save(partial, request);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error(), "a partial scan is not saved");
    }
    const auto listed = store.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].summary_json, complete.summary_json);
}

TEST(SavedScanStore, TheDescriptionRecordsCompletenessAndTheWalksOptions) {
    TempDir cache;
    SavedScanStore store(cache / "scans");
    ScanOptions options;
    options.stay_on_filesystem = true;
    options.count_links_once = true;
    // The byte `\xe9` alone is not valid UTF-8, so this exclusion checks that a name which is not
    // proper text survives the way through JSON.
    options.exclusions = {"node_modules", std::string("caf\xe9"), "/abs/path"};
    const auto saved = store.save(tree_of("/r", 1), SaveRequest{.options = options}).value();
    const auto found = store.find(saved.id).value();
    EXPECT_TRUE(found.complete);
    EXPECT_EQ(found.options_json, json::to_json(options));
    rapidjson::Document read;
    read.Parse(found.options_json.data(), found.options_json.size());
    EXPECT_EQ(json::read_scan_options(read).value(), options) << "read back byte for byte";
    // A description of an older build, without either key: complete, options unknown.
    const fs::path meta = cache / "scans" / (saved.id + ".meta");
    std::string text = read_file(meta);
    // Cuts from the `complete` key to the end and closes the object again. This relies on
    // `complete` and the options being the last keys written; a key added after them would be lost
    // here too.
    text = text.substr(0, text.find(",\"complete\"")) + "}";
    write_file(meta, text);
    const auto old = store.find(saved.id).value();
    EXPECT_TRUE(old.complete);
    EXPECT_TRUE(old.options_json.empty());
}

TEST(SavedScanStore, ASaveTimedAheadDoesNotPushLaterSavesAfterIt) {
    TempDir cache;
    SavedScanStore store(cache / "scans");
    const auto ahead = store.save(tree_of("/a", 1)).value();
    const fs::path meta = cache / "scans" / (ahead.id + ".meta");
    std::string text = read_file(meta);
    const std::string at = "\"savedAt\":" + std::to_string(ahead.saved_at_ms);
    // The `LL` makes the whole product 64-bit: a year is 31,536,000,000 ms, more than a 32-bit int
    // can hold.
    constexpr std::int64_t year_ms = 365LL * 24 * 3600 * 1000;
    // Only the description on disk moves a year ahead. `ahead.saved_at_ms` keeps the real time of
    // the save and serves as the reference below.
    text.replace(text.find(at), at.size(), "\"savedAt\":" + std::to_string(ahead.saved_at_ms + year_ms));
    write_file(meta, text);
    const auto later = store.save(tree_of("/b", 1)).value();
    // The minute is slack for a slow machine; a time taken from the edited description would be
    // off by a year.
    EXPECT_LT(later.saved_at_ms, ahead.saved_at_ms + 60'000) << "timed now, not after the save a year ahead";
    // Within a second, saves still list in the order they were made.
    const auto first = store.save(tree_of("/c", 1)).value();
    const auto second = store.save(tree_of("/c", 2)).value();
    // Strictly greater, even when both saves fall within the same millisecond, because the order
    // of the list depends on it.
    EXPECT_GT(second.saved_at_ms, first.saved_at_ms);
}

TEST(SavedScanStore, DamagedTruncatedAndForeignFilesAreSkippedAndToldOnce) {
    TempDir cache;
    LogLines log;
    SavedScanStore store(cache / "scans", {}, log.log());
    const auto good = store.save(tree_of("/good", 1)).value();
    const auto truncated = store.save(tree_of("/cut", 1)).value();
    const auto damaged = store.save(tree_of("/damaged", 1)).value();
    const auto orphan = store.save(tree_of("/orphan", 1)).value();
    // Cut to half the length the save reported, while its description stays as it was written.
    fs::resize_file(truncated.file, truncated.file_bytes / 2);
    // Breaks off after the `id` key, so it does not parse as JSON at all.
    write_file(cache / "scans" / (damaged.id + ".meta"), "{\"format\":\"corvane saved scan\",\"version\":1,\"id\":");
    fs::remove(cache / "scans" / (orphan.id + ".meta"));
    write_file(cache / "scans" / "notes.txt", "a file of someone else's");
    // Valid JSON under a well-formed name, but an array where a description is an object.
    write_file(cache / "scans" / "00000000-0000-4000-8000-000000000001.meta", "[1,2,3]");
    // Here the format, version and id all fit the file name; what rules it out is a `file` that
    // leads out of the folder.
    write_file(cache / "scans" / "00000000-0000-4000-8000-000000000002.meta",
               "{\"format\":\"corvane saved scan\",\"version\":1,\"id\":\"00000000-0000-4000-8000-000000000002\","
               "\"root\":\"/x\",\"savedAt\":1,\"file\":\"../../etc/passwd\",\"fileBytes\":1,\"summary\":{}}");
    // The second round meets the same bad files again, so a store that logged on each listing
    // would go past the count checked below.
    for (int round = 0; round < 2; ++round) {
        const auto listed = store.list();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].id, good.id);
    }
    EXPECT_FALSE(store.find(truncated.id).has_value());
    EXPECT_EQ(log.lines->size(), 6u) << "one line per bad file, not one per listing";
    for (const std::string& line : *log.lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

// Counts back from the file's own time. Call it after the last write to the file, since writing
// sets the time to now again.
void age_by_two_hours(const fs::path& path) {
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(2));
}

TEST(SavedScanStore, LeftoversOfOursGoAfterAnHourAndOtherVersionsStay) {
    TempDir cache;
    SavedScanStore store(cache / "scans", {}, LogLines{}.log());
    const fs::path scans = cache / "scans";
    const auto damaged = store.save(tree_of("/damaged", 1)).value();
    const auto orphan = store.save(tree_of("/orphan", 1)).value();
    const auto recent = store.save(tree_of("/recent", 1)).value();
    const auto newer_build = store.save(tree_of("/newer", 1)).value();
    write_file(scans / (damaged.id + ".meta"), "{\"format\":\"corvane saved scan\",\"version\":1,\"id\":");
    fs::remove(scans / (orphan.id + ".meta"));
    // `recent` loses its description just as `orphan` does; it is left out of the ageing below, so
    // age is the only difference between them.
    fs::remove(scans / (recent.id + ".meta"));
    std::string text = read_file(scans / (newer_build.id + ".meta"));
    // 11 is the length of `"version":1`, so only the version changes and the rest of the
    // description stays valid.
    text.replace(text.find("\"version\":1"), 11, "\"version\":2");
    write_file(scans / (newer_build.id + ".meta"), text);
    // The newer version's files are aged too, so that they stay because of their version and not
    // because they are recent.
    for (const fs::path& path : {scans / (damaged.id + ".meta"), damaged.file, orphan.file,
                                 scans / (newer_build.id + ".meta"), newer_build.file})
        age_by_two_hours(path);

    // The cleanup happens as part of a save, so one of an unrelated root is enough to set it off.
    ASSERT_TRUE(store.save(tree_of("/r", 1)).has_value());
    EXPECT_FALSE(fs::exists(scans / (damaged.id + ".meta")));
    EXPECT_FALSE(fs::exists(damaged.file));
    EXPECT_FALSE(fs::exists(orphan.file));
    EXPECT_TRUE(fs::exists(recent.file)) << "a save may still be writing its description";
    EXPECT_TRUE(fs::exists(scans / (newer_build.id + ".meta"))) << "another version's description is not ours to judge";
    EXPECT_TRUE(fs::exists(newer_build.file));
}

TEST(SavedScanStore, ADescriptionNestedDeeperThanOursIsSkippedNotFollowed) {
    TempDir cache;
    LogLines log;
    SavedScanStore store(cache / "scans", {}, log.log());
    const auto good = store.save(tree_of("/good", 1)).value();
    const auto deep = store.save(tree_of("/deep", 1)).value();
    // Well under the size limit, deep enough to overflow the stack of a recursive copy.
    constexpr std::size_t depth = 400'000;
    std::string text = read_file(cache / "scans" / (deep.id + ".meta"));
    const std::string summary = "\"summary\":{";
    // Goes in right after the opening brace of the summary, with a comma behind it, so the text
    // stays well-formed JSON and depth is its only fault. The brackets add 800,000 characters.
    text.insert(text.find(summary) + summary.size(), "\"x\":" + std::string(depth, '[') + std::string(depth, ']') + ",");
    write_file(cache / "scans" / (deep.id + ".meta"), text);
    const auto listed = store.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, good.id);
    EXPECT_FALSE(store.find(deep.id).has_value());
    // Both the listing and the find met this description, yet it is told once.
    ASSERT_EQ(log.lines->size(), 1u);
    EXPECT_NE(log.lines->front().find(deep.id + ".meta"), std::string::npos) << log.lines->front();
}

TEST(SavedScanStore, AFolderThatCannotBeWrittenFailsTheSaveWithItsReason) {
    TempDir cache;
    // An ordinary file takes the name that the path `file/scans` needs as a folder, so the store's
    // folder cannot be made.
    write_file(cache / "file", "in the way");
    SavedScanStore store(PrivateFolder{cache.path(), "file/scans"});
    auto saved = store.save(tree_of("/r", 1));
    ASSERT_FALSE(saved.has_value());
#ifdef _WIN32
    const std::string reason = "cannot make the folder";
#else
    const std::string reason = "file is a link or not a folder";
#endif
    EXPECT_NE(saved.error().find(reason), std::string::npos) << saved.error();
    // Listing has no error to return: an unusable folder simply lists nothing.
    EXPECT_TRUE(store.list().empty());
}

TEST(SavedScanStore, TimesAreWrittenAsRfc3339) {
    EXPECT_EQ(rfc3339_utc(0), "1970-01-01T00:00:00Z");
    // The 999 milliseconds are dropped, not rounded up: 03.999 seconds is written as 03.
    EXPECT_EQ(rfc3339_utc(1'797'457'503'999), "2026-12-16T21:45:03Z");
}

}  // namespace
}  // namespace corvane::desktop::testing
