// start_scan, cancel_scan and get_scan_summary through the dispatcher, with real walks of small
// folders made by each test.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "core/platform/platform_path.hpp"
#include "core/platform/system_error.hpp"
#include "backend/registry/scan_runs.hpp"
#include "backend/registry/scan_worker.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

// The tests below depend on these numbers: 4 files of 5 + 100 + 0 + 8 = 113 bytes, and 3 folders
// below the root (sub, sub/deeper, other), which makes 7 entries. Adding a file here changes the
// expected counts, bytes and progress messages.
void make_small_tree(const fs::path& root) {
    write_file(root / "a.txt", "hello");
    write_file(root / "sub" / "b.bin", std::string(100, 'x'));
    write_file(root / "sub" / "deeper" / "c", "");
    write_file(root / "other" / "d.txt", "12345678");
}

// Meant for ids that are in the registry: an error answer is reported as a failure, but its body
// is still parsed and returned.
rapidjson::Document status_of(const Backend& backend, const std::string& scan_id) {
    const CommandResult result = backend.call("get_scan_summary", R"({"scan_id":")" + scan_id + R"("})");
    EXPECT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
    return parse(result.body);
}

// The text is copied into a std::string because GetString() points into the document, which is
// gone when this function returns.
std::string status_phase(const Backend& backend, const std::string& scan_id) {
    return status_of(backend, scan_id)["status"].GetString();
}

TEST(StartScan, UnusableRootsAnswerInvalidPathAndRegisterNothing) {
    TempDir dir;
    write_file(dir / "file.txt", "x");
    struct Case {
        std::string root;
        // The message is compared at its start and end, which leaves the system's own wording
        // between them open where a case gives just the error code.
        std::string message_start;
        std::string message_end;
    };
    // An existing file is reported by its canonical path, while a path that cannot be resolved is
    // reported just as it was sent.
    const std::string canonical_file = canonical_text(dir / "file.txt");
    // The error codes tell the cases apart. On POSIX systems a missing name gives 2 and a path
    // that continues below a file gives 20; on Windows the path below a file gives 3, as the empty
    // root does.
    const Case cases[] = {
#ifdef _WIN32
        {"", ": ", "(os error 3)"},  // ERROR_PATH_NOT_FOUND
        {(dir / "missing").string(), (dir / "missing").string() + ": ", os_error_text(2)},
        {(dir / "file.txt").string(), canonical_file, " is not a directory"},
        {(dir / "file.txt" / "below").string(), (dir / "file.txt" / "below").string() + ": ", "(os error 3)"},
#else
        {"", ": ", "(os error 2)"},
        {(dir / "missing").string(), (dir / "missing").string() + ": ", "No such file or directory (os error 2)"},
        {(dir / "file.txt").string(), canonical_file, " is not a directory"},
        {(dir / "file.txt" / "below").string(), (dir / "file.txt" / "below").string() + ": ", "(os error 20)"},
#endif
    };
    Backend backend;
    for (const Case& c : cases) {
        // A fresh channel for each case, so that the check for no messages below speaks of this
        // case alone.
        auto channel = std::make_shared<RecordingChannel>();
        const int id = backend.channels.add(channel);
        const CommandResult result = backend.call(
            "start_scan", R"({"root":)" + json_string(c.root) + R"(,"options":[true,false,false,true],"progress_channel":)" +
                              std::to_string(id) + "}");
        ASSERT_EQ(result.kind, CommandResult::Kind::error) << c.root;
        const auto error = parse(result.body);
        EXPECT_STREQ(error["kind"].GetString(), "invalidPath");
        const std::string message = error["message"]["message"].GetString();
        EXPECT_TRUE(message.starts_with(c.message_start)) << message;
        EXPECT_TRUE(message.ends_with(c.message_end)) << message;
        // The root is checked before the walk starts, so not even a "started" event is sent.
        EXPECT_TRUE(channel->messages().empty());
    }
    // Checked once after all cases: one refused root that left an entry behind would show here.
    EXPECT_TRUE((*backend.state->scans->lock())->empty());
}

TEST(CheckExclusions, AnswersNullOrNamesTheFirstBadPattern) {
    // One byte over the limit of 4096. The list built next is one pattern over its limit of 1000.
    const std::string long_pattern(4097, 'x');
    std::string many = "[";
    // The comma goes before each item but the first, giving ["n0","n1",...,"n1000"], which is 1001
    // patterns.
    for (int i = 0; i < 1001; ++i) many += std::string(i ? "," : "") + "\"n" + std::to_string(i) + "\"";
    many += "]";
    // An absolute path as this platform writes one, as JSON text.
#ifdef _WIN32
    const std::string absolute_path = R"("C:\\Users\\me\\VMs")";
#else
    const std::string absolute_path = R"("/home/me/VMs")";
#endif
    const std::pair<std::string, std::string> cases[] = {
        {R"([])", ""},
        {R"(["node_modules","*.iso","[!.]*",)" + absolute_path + R"(,"cache-[0-9]","a\\*b"])", ""},
        {R"(["ok","[abc"])", R"(Pattern 2 "[abc" is not a valid pattern: a "[" is never closed)"},
        {R"(["*.iso",""])", "Pattern 2 is empty"},
        {R"(["a\\"])", R"(Pattern 1 "a\" is not a valid pattern: it ends with a "\" that escapes nothing)"},
        {R"(["[z-a]"])", R"(Pattern 1 "[z-a]" is not a valid pattern: the range "z-a" runs backwards)"},
        {R"(["docs/old"])",
         R"(Pattern 1 "docs/old" is not a valid pattern: a pattern is either a name without separators or an absolute path)"},
        {"[\"" + long_pattern + "\"]", "Pattern 1 is 4097 bytes long: a pattern may be at most 4096 bytes"},
        {many, "1001 patterns: at most 1000 exclusions are allowed"},
    };
    Backend backend;
    for (const auto& [patterns, message] : cases) {
        const CommandResult result = backend.call("check_exclusions", R"({"patterns":)" + patterns + "}");
        if (message.empty()) {
            EXPECT_EQ(result, (CommandResult{CommandResult::Kind::ok, "null"})) << patterns;
            continue;
        }
        ASSERT_EQ(result.kind, CommandResult::Kind::error) << patterns;
        const auto error = parse(result.body);
        // A bad pattern uses the same error kind as a bad root, so the message is what tells a
        // client which of the two was wrong.
        EXPECT_STREQ(error["kind"].GetString(), "invalidPath");
        EXPECT_EQ(error["message"]["message"].GetString(), message);
    }
    // A value of the wrong type fails while the arguments are decoded, before any pattern is
    // looked at. That answer is plain text and not the JSON error object of the cases above.
    EXPECT_EQ(backend.call("check_exclusions", R"({"patterns":"*.iso"})").body,
              "invalid args `patterns` for command `check_exclusions`: invalid type: string \"*.iso\", expected a "
              "sequence of strings");
}

TEST(StartScan, BadExclusionsAreRefusedBeforeAnyWalk) {
    TempDir dir;
    Backend backend;
    auto channel = std::make_shared<RecordingChannel>();
    const int id = backend.channels.add(channel);
    // The root is a usable folder, so the bad exclusion is the one reason to refuse. The options
    // are sent here as an object with named fields, the form that carries the exclusions; other
    // tests send the four flags as an array.
    const CommandResult result = backend.call(
        "start_scan", R"({"root":)" + json_string(dir.path().string()) +
                          R"(,"options":{"includeHidden":true,"stayOnFilesystem":true,"followSymlinks":false,)"
                          R"("computeAllocated":true,"exclusions":["*.tmp","x[ab"]},"progress_channel":)" +
                          std::to_string(id) + "}");
    ASSERT_EQ(result.kind, CommandResult::Kind::error);
    EXPECT_EQ(std::string(parse(result.body)["message"]["message"].GetString()),
              R"(Pattern 2 "x[ab" is not a valid pattern: a "[" is never closed)");
    EXPECT_TRUE(channel->messages().empty());
    // A refusal for a pattern must leave no more behind than one for a root: no event and no
    // entry.
    EXPECT_TRUE((*backend.state->scans->lock())->empty());
}

TEST(StartScan, ACompletedScanStreamsItsEventsAndKeepsItsTree) {
    TempDir dir;
    make_small_tree(dir.path());
    Backend backend;
    auto channel = std::make_shared<RecordingChannel>();
    const std::string scan_id = backend.start(dir.path(), channel);
    ASSERT_TRUE(channel->wait_for_end());

    const auto messages = channel->messages();
    // At least "started", one progress message and the final event.
    ASSERT_GE(messages.size(), 3u);
    const auto started = parse(messages.front());
    EXPECT_STREQ(started["type"].GetString(), "started");
    EXPECT_EQ(started["root"].GetString(), canonical_text(dir.path()));
    EXPECT_EQ(type_of(messages.back()), "completed");
    std::uint64_t progress = 0;
    for (const auto& message : messages) {
        if (type_of(message) == "progress") {
            // Each progress message must count exactly one more entry than the one before, from 1
            // upwards, so a skipped or repeated entry fails at the message where it happens.
            EXPECT_EQ(parse(message)["entriesScanned"].GetUint64(), ++progress);
        }
    }
    EXPECT_EQ(progress, 7u) << "four files and three folders below the root";

    const auto status = status_of(backend, scan_id);
    EXPECT_STREQ(status["scanId"].GetString(), scan_id.c_str());
    EXPECT_STREQ(status["status"].GetString(), "complete");
    EXPECT_FALSE(status["stale"].GetBool());
    EXPECT_EQ(status["summary"]["fileCount"].GetUint64(), 4u);
    // 5 + 100 + 0 + 8 bytes; the empty file c adds to the file count but not to the size.
    EXPECT_EQ(status["summary"]["totalLogicalBytes"].GetUint64(), 113u);
    EXPECT_TRUE(status["errorMessage"].IsNull());
    // The final event carries the same summary the status reports.
    rapidjson::Document final_event = parse(messages.back());
    // RapidJSON compares objects member by member whatever their order, so this is about the
    // values and not the layout of the text.
    EXPECT_TRUE(final_event["summary"] == status["summary"]);

    // Cancelling a finished scan changes nothing.
    const CommandResult cancelled = backend.call("cancel_scan", R"({"scan_id":")" + scan_id + R"("})");
    ASSERT_EQ(cancelled.kind, CommandResult::Kind::ok);
    EXPECT_STREQ(parse(cancelled.body)["status"].GetString(), "complete");
    EXPECT_EQ(status_phase(backend, scan_id), "complete");
}

TEST(StartScan, TheFinalEventArrivesOnlyOnceTheEntryHoldsItsOutcome) {
    TempDir dir;
    make_small_tree(dir.path());
    Backend backend;
    auto channel = std::make_shared<RecordingChannel>();
    std::string scan_id;
    std::mutex id_mutex;
    std::atomic<int> checked = 0;
    std::string seen_status;
    // The hook runs on the worker's thread. It is set before the scan starts, so no post can slip
    // by without it.
    channel->on_post = [&](std::string_view message) {
        // Other events return before the lock is touched, so the worker blocks at its last post
        // alone.
        if (type_of(message) != "completed") return;
        std::lock_guard lock(id_mutex);
        // Asked from the posting worker itself: the registry must already hold the tree.
        const CommandResult status = backend.call("get_scan_summary", R"({"scan_id":")" + scan_id + R"("})");
        seen_status = parse(status.body)["status"].GetString();
        const CommandResult children = backend.call(
            "get_children", R"({"scan_id":")" + scan_id + R"(","sort":["name","asc"],"offset":0,"limit":10})");
        EXPECT_EQ(children.kind, CommandResult::Kind::ok) << children.body;
        // Counted so that the test can tell a hook that passed its checks from one that never ran.
        ++checked;
    };
    {
        std::lock_guard lock(id_mutex);  // the worker's final post waits until the id is known here
        scan_id = backend.start(dir.path(), channel);
    }
    ASSERT_TRUE(channel->wait_for_end());
    // seen_status is written by the worker under this mutex, so it is read under it as well.
    std::lock_guard lock(id_mutex);
    // Exactly one "completed" event may arrive for a scan.
    EXPECT_EQ(checked.load(), 1);
    EXPECT_EQ(seen_status, "complete");
}

TEST(StartScan, RelativeRootsAreScannedFromTheWorkingFolderInCanonicalForm) {
    TempDir dir;
    make_small_tree(dir / "here");
    const fs::path previous = fs::current_path();
    // The working folder belongs to the whole process, so it is changed just for the one call that
    // has to resolve a relative path.
    fs::current_path(dir.path());
    Backend backend;
    auto channel = std::make_shared<RecordingChannel>();
    const int id = backend.channels.add(channel);
    const CommandResult result = backend.call(
        "start_scan", R"({"root":"./here/../here","options":[true,false,false,true],"progress_channel":)" +
                          std::to_string(id) + "}");
    // Restored as soon as start_scan has answered, when the walk may still be running: the root
    // has to be resolved before the answer. It also stands before the ASSERT, so a failure does
    // not leave later tests in a folder that is about to be removed.
    fs::current_path(previous);
    ASSERT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
    ASSERT_TRUE(channel->wait_for_end());
    const std::string canonical = canonical_text(dir / "here");
    for (const auto& message : channel->messages()) {
        const auto event = parse(message);
        // Events without a current path are skipped; the "started" event is checked through its
        // root below.
        if (event.HasMember("currentPath")) {
            // The separator is part of the prefix, so a sibling such as "here2" would not pass as
            // lying below "here".
            EXPECT_TRUE(std::string(event["currentPath"].GetString()).starts_with(canonical + path_separator));
        }
    }
    EXPECT_EQ(parse(channel->messages().front())["root"].GetString(), canonical);
}

TEST(CancelScan, ARunningScanAnswersRunningThenEndsCancelled) {
    TempDir dir;
    make_small_tree(dir.path());
    Backend backend;
    auto gate = std::make_shared<GateChannel>();
    const std::string scan_id = backend.start(dir.path(), gate);
    // From here the worker is held at its first post, so the scan is certain to be running for the
    // checks below.
    ASSERT_TRUE(gate->wait_for_first_post());

    const auto fresh = status_of(backend, scan_id);
    EXPECT_STREQ(fresh["status"].GetString(), "running");
    EXPECT_TRUE(fresh["summary"].IsNull());
    EXPECT_TRUE(fresh["errorMessage"].IsNull());
    EXPECT_FALSE(fresh["stale"].GetBool());

    const CommandResult cancelled = backend.call("cancel_scan", R"({"scan_id":")" + scan_id + R"("})");
    ASSERT_EQ(cancelled.kind, CommandResult::Kind::ok);
    // Cancelling is a request: the answer gives the status at that moment, and the worker, still
    // held at the gate, has not stopped yet. "cancelled" is recorded when the worker gets to act
    // on it.
    EXPECT_STREQ(parse(cancelled.body)["status"].GetString(), "running");
    // The gate has to be opened before the wait, or the worker could not reach its final event.
    gate->open();
    ASSERT_TRUE(gate->wait_for_end());

    const auto final_event = parse(gate->messages().back());
    EXPECT_STREQ(final_event["type"].GetString(), "cancelled");
    // A cancelled scan keeps a summary of what it had walked, with this flag set, whereas a failed
    // scan has none.
    EXPECT_TRUE(final_event["summary"]["cancelled"].GetBool());
    const auto status = status_of(backend, scan_id);
    EXPECT_STREQ(status["status"].GetString(), "cancelled");
    EXPECT_TRUE(status["summary"] == final_event["summary"]);
}

// What the page does when a new scan replaces a running one: once the new scan has started, the
// old one is cancelled. It stops with its own "cancelled" event while the new one runs on.
TEST(CancelScan, TheScanANewOneReplacesEndsCancelled) {
    TempDir first, second;
    make_small_tree(first.path());
    make_small_tree(second.path());
    Backend backend;
    auto old_gate = std::make_shared<GateChannel>();
    const std::string replaced = backend.start(first.path(), old_gate);
    // Makes sure the first walk has begun, so that the cancel below meets a running scan and not
    // one that has yet to start.
    ASSERT_TRUE(old_gate->wait_for_first_post());
    auto channel = std::make_shared<RecordingChannel>();
    const std::string current = backend.start(second.path(), channel);

    const CommandResult cancelled = backend.call("cancel_scan", R"({"scan_id":")" + replaced + R"("})");
    ASSERT_EQ(cancelled.kind, CommandResult::Kind::ok) << cancelled.body;
    // The cancel was requested while the gate was closed, so the old walk finds it as soon as it
    // goes on and cannot complete first.
    old_gate->open();
    ASSERT_TRUE(old_gate->wait_for_end());
    ASSERT_TRUE(channel->wait_for_end());
    EXPECT_EQ(type_of(old_gate->messages().back()), "cancelled");
    EXPECT_EQ(status_phase(backend, replaced), "cancelled");
    // The cancel reaches the scan it names and no other: the second one walks its folder to the
    // end.
    EXPECT_EQ(type_of(channel->messages().back()), "completed");
    EXPECT_EQ(status_phase(backend, current), "complete");
}

TEST(ScanCommands, UnknownIdsAnswerScanNotFoundWithTheIdAsSent) {
    Backend backend;
    for (std::string_view command : {"cancel_scan", "get_scan_summary", "release_scan"}) {
        // The id contains quotes, sent as \"x\" in JSON. The answer has to escape them again, or
        // its body would not be valid JSON.
        const CommandResult result = backend.call(command, R"({"scan_id":"Nope \"x\""})");
        EXPECT_EQ(result.kind, CommandResult::Kind::error);
        EXPECT_EQ(result.body, R"({"kind":"scanNotFound","message":{"scan_id":"Nope \"x\""}})");
    }
}

TEST(StartScan, AFailingChannelDoesNotStopTheScan) {
    TempDir dir;
    make_small_tree(dir.path());
    Backend backend;
    auto channel = std::make_shared<FailingChannel>();
    const std::string scan_id = backend.start(dir.path(), channel);
    // Waits on the status and not on the channel, whose posts fail. 30000 rounds of 1 ms give the
    // scan at least 30 seconds.
    for (int i = 0; i < 30000 && status_phase(backend, scan_id) == "running"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(status_phase(backend, scan_id), "complete");
    // 1 + 7 + 1 = 9 posts, so the worker goes on trying after a failed post instead of giving up
    // on the channel at the first one.
    EXPECT_EQ(channel->posts(), 9) << "started, seven progress messages and completed";
}

TEST(StartScan, ScansSideBySideKeepTheirOwnStreamsAndEntries) {
    TempDir first, second;
    make_small_tree(first.path());
    write_file(second / "only.txt", "1");
    Backend backend;
    auto gate_a = std::make_shared<GateChannel>();
    auto gate_b = std::make_shared<GateChannel>();
    const std::string a = backend.start(first.path(), gate_a);
    const std::string b = backend.start(second.path(), gate_b);
    ASSERT_NE(a, b);
    // Both workers are held at their first post before either gate opens, so the two scans are
    // certain to overlap.
    ASSERT_TRUE(gate_a->wait_for_first_post());
    ASSERT_TRUE(gate_b->wait_for_first_post());
    EXPECT_EQ(status_phase(backend, a), "running");
    EXPECT_EQ(status_phase(backend, b), "running");
    gate_b->open();
    gate_a->open();
    ASSERT_TRUE(gate_a->wait_for_end());
    ASSERT_TRUE(gate_b->wait_for_end());
    // Tells whether every event that names a current path lies below `root`. An event of the other
    // scan in this stream would carry the other folder's path and make it false.
    const auto only_below = [](const std::vector<std::string>& messages, const fs::path& root) {
        const std::string prefix = canonical_text(root);
        for (const auto& message : messages) {
            const auto event = parse(message);
            if (event.HasMember("currentPath") && !std::string(event["currentPath"].GetString()).starts_with(prefix))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(only_below(gate_a->messages(), first.path()));
    EXPECT_TRUE(only_below(gate_b->messages(), second.path()));
    // The two trees differ in their number of files, so entries that were swapped or merged would
    // show in these counts.
    EXPECT_EQ(status_of(backend, a)["summary"]["fileCount"].GetUint64(), 4u);
    EXPECT_EQ(status_of(backend, b)["summary"]["fileCount"].GetUint64(), 1u);
}

TEST(ScanOutcome, AWalkThatCannotBeginMarksTheEntryFailedWithTheEngineText) {
    Backend backend;
    // An entry made by hand plays the running scan, so record_outcome can be tested without a
    // worker or a stream.
    ScanEntry entry;
    entry.scan_id = "s-1";
    // The guard is a temporary that ends with this statement, so the registry is unlocked again
    // when record_outcome needs it.
    backend.state->scans->lock().value()->emplace("s-1", std::move(entry));
    std::expected<ScanTree, EngineError> outcome =
        std::unexpected(EngineError::metadata("/gone", "No such file or directory (os error 2)"));
    record_outcome(*backend.state->scans, "s-1", outcome);

    const auto status = status_of(backend, "s-1");
    EXPECT_STREQ(status["status"].GetString(), "failed");
    EXPECT_TRUE(status["summary"].IsNull());
    EXPECT_STREQ(status["errorMessage"].GetString(),
                 "failed to read metadata for /gone: No such file or directory (os error 2)");
    const CommandResult query = backend.call("get_extension_breakdown", R"({"scan_id":"s-1","limit":5})");
    // The entry still exists, so a query on it answers scanNotReady and not scanNotFound; there is
    // simply no tree to read.
    EXPECT_EQ(query.body, R"({"kind":"scanNotReady","message":{"scan_id":"s-1"}})");
}

TEST(ScanOutcome, AVanishedRootLeavesAnEmptyStreamAndAFailedStatus) {
    // The root disappears after start_scan checked it: the walk cannot begin.
    TempDir dir;
    fs::create_directories(dir / "root");
    Backend backend;
    auto channel = std::make_shared<RecordingChannel>();
    ScanEntry entry;
    entry.scan_id = "s-2";
    backend.state->scans->lock().value()->emplace("s-2", std::move(entry));
    // The folder goes away after the entry is registered and before the walk is called, which
    // fixes the order that would otherwise depend on timing.
    fs::remove(dir / "root");
    // The engine is called directly on this thread, and its error is then recorded just as a
    // worker's outcome would be.
    auto outcome = corvane::scan((dir / "root").string(), ScanOptions{});
    ASSERT_FALSE(outcome);
    record_outcome(*backend.state->scans, "s-2", outcome);
    const auto status = status_of(backend, "s-2");
    EXPECT_STREQ(status["status"].GetString(), "failed");
    // The message names the path as it was handed to the engine, followed by the system's text for
    // error 2.
    EXPECT_EQ(std::string(status["errorMessage"].GetString()),
              "failed to read metadata for " + (dir / "root").string() + ": " + os_error_text(2));
}

TEST(ScanOutcome, AnExceptionInTheWorkerFailsThatScanAndTheBackendGoesOn) {
    TempDir dir;
    make_small_tree(dir.path());
    Backend backend;
    auto channel = std::make_shared<RecordingChannel>();
    // The first progress message throws out of post(), so the exception rises through the walk on
    // the worker's own thread.
    channel->on_post = [](std::string_view message) {
        if (type_of(message) == "progress") throw std::runtime_error("injected failure");
    };
    const std::string scan_id = backend.start(dir.path(), channel);
    // No final event will come, so waiting for the end of the stream would not work; the status is
    // polled instead.
    for (int i = 0; i < 30000 && status_phase(backend, scan_id) == "running"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const auto status = status_of(backend, scan_id);
    EXPECT_STREQ(status["status"].GetString(), "failed");
    // The exception's own text is kept in the status, since no event reports the failure.
    EXPECT_STREQ(status["errorMessage"].GetString(), "the scan stopped on an internal error: injected failure");
    EXPECT_TRUE(status["summary"].IsNull());
    // A failed scan sends no final event: only its status tells.
    const auto messages = channel->messages();
    // The hook threw before the progress message was recorded, which leaves "started" as the one
    // message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(type_of(messages[0]), "started");
    // A new scan on the same backend completes, so the exception neither ended the process nor
    // left the registry locked or poisoned.
    EXPECT_EQ(status_phase(backend, backend.scan(dir.path())), "complete");
}

TEST(Registry, APoisonedLockAnswersInternalToEveryRegistryCommand) {
    TempDir dir;
    Backend backend;
    try {
        // The guard is destroyed while the exception unwinds, and that is what poisons the lock; a
        // guard released in the normal way leaves it usable, as the other tests show.
        auto guard = backend.state->scans->lock();
        throw std::runtime_error("a task failed while holding the registry");
    } catch (const std::runtime_error&) {
    }
    const std::string internal = R"({"kind":"internal","message":{"message":"poisoned lock: another task failed inside"}})";
    const int channel = backend.channels.add(std::make_shared<RecordingChannel>());
    // No scan "x" is registered, yet the answer must be internal and not scanNotFound: the lock is
    // needed before the id can be looked up. start_scan gets a usable root and a real channel, so
    // nothing but the lock can refuse it.
    const std::pair<std::string_view, std::string> calls[] = {
        {"start_scan", R"({"root":)" + json_string(dir.path().string()) +
                           R"(,"options":[true,false,false,true],"progress_channel":)" + std::to_string(channel) + "}"},
        {"cancel_scan", R"({"scan_id":"x"})"},
        {"get_scan_summary", R"({"scan_id":"x"})"},
        {"get_children", R"({"scan_id":"x","sort":["name","asc"],"offset":0,"limit":1})"},
        {"get_top_items", R"({"scan_id":"x","kind":"files","limit":1})"},
        {"get_extension_breakdown", R"({"scan_id":"x","limit":1})"},
        {"reveal_item", R"({"scan_id":"x","node_id":0})"},
        {"open_item", R"({"scan_id":"x","node_id":0})"},
        {"trash_item", R"({"scan_id":"x","node_id":1})"},
        {"release_scan", R"({"scan_id":"x"})"},
    };
    for (const auto& [command, args] : calls) {
        const CommandResult result = backend.call(command, args);
        EXPECT_EQ(result.kind, CommandResult::Kind::error) << command;
        EXPECT_EQ(result.body, internal) << command;
    }
    // Listing volumes does not depend on the registry, so the poisoned lock must not spread to it.
    EXPECT_EQ(backend.call("list_volumes", "{}").kind, CommandResult::Kind::ok);
}

}  // namespace
}  // namespace corvane::desktop::testing
