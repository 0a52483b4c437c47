// The wire form of `corvane-cli serve`, one request line at a time, on real folders.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "cli/serve_loop.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::cli {
namespace {

using desktop::testing::Backend;
using desktop::testing::json_string;
using desktop::testing::parse;
using desktop::testing::TempDir;
using desktop::testing::write_file;
namespace fs = std::filesystem;

// Keeps the lines in memory in the order they arrive. `mutex_` guards `lines_`, since a scan may
// post from another thread while the test waits or reads.
class RecordingLines final : public LineWriter {
public:
    bool write_line(std::string_view line) override {
        {
            // The inner block lets go of the lock before the notify, so a woken waiter does not
            // run straight into it.
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        }
        changed_.notify_all();
        return true;
    }
    // Waits for a line that contains `text`.
    std::string wait_for(std::string_view text) {
        std::unique_lock lock(mutex_);
        std::string found;
        // The condition is tested before the first sleep, so a line that came before the call is
        // found at once. After 30 seconds `found` is still empty, and the caller's check on the
        // text fails instead of the test hanging.
        changed_.wait_for(lock, std::chrono::seconds(30), [&] {
            // The oldest match wins. The comma expression copies the line and then yields true,
            // which ends the wait.
            for (const auto& line : lines_)
                if (line.find(text) != std::string::npos) return found = line, true;
            return false;
        });
        return found;
    }
    // Returns a copy made under the lock, so a test can go through it while more lines arrive.
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// One backend and one writer per test. `ask` returns the answer itself, so `out` holds only what
// channels post, never the answers.
struct Served {
    Backend backend;
    std::shared_ptr<RecordingLines> out = std::make_shared<RecordingLines>();
    std::string ask(std::string_view line) { return answer_line(backend.dispatcher, line, out); }
};

// The cases compare whole answers. The id comes back as it was given, be it a number, a string or
// a nested object, and the key is left out when the request had none. An unknown scan gives a
// structured "error", while an unknown command or unfit arguments give a "fail" text.
TEST(Serve, AnswersEveryLineInOneOfThreeShapes) {
    Served served;
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"id":1,"cmd":"cancel_scan","args":{}})", R"({"id":1,"fail":"command cancel_scan missing required key scan_id"})"},
        {R"({"id":"a","cmd":"nope"})", R"({"id":"a","fail":"Command nope not found"})"},
        {R"({"cmd":"get_scan_summary","args":{"scan_id":"x"}})",
         R"({"error":{"kind":"scanNotFound","message":{"scan_id":"x"}}})"},
        {R"({"id":{"n":[1,2]},"cmd":"get_scan_summary","args":{"scan_id":"x"}})",
         R"({"id":{"n":[1,2]},"error":{"kind":"scanNotFound","message":{"scan_id":"x"}}})"},
        {R"({"id":2,"cmd":"cancel_scan","args":{"scan_id":7}})",
         R"({"id":2,"fail":"invalid args `scan_id` for command `cancel_scan`: invalid type: integer `7`, expected a string"})"},
        {R"({"id":3,"cmd":"get_children","args":[1]})",
         R"({"id":3,"fail":"invalid args for command `get_children`: invalid type: sequence, expected a map"})"},
        {R"({"id":4,"args":{}})", R"({"id":4,"fail":"the line has no \"cmd\" string naming the command"})"},
        {R"([1,2])", R"({"fail":"the line is not a JSON object: found sequence"})"},
    };
    for (const auto& [line, answer] : cases) EXPECT_EQ(served.ask(line), answer);
    // The third line breaks off after its id, and still the answer starts without one: nothing is
    // taken from a line that does not parse as a whole. Only the start is compared, because the
    // rest is the parser's own wording.
    for (std::string_view bad : {"", "not json", R"({"id":1)"}) {
        const std::string answer = served.ask(bad);
        EXPECT_TRUE(answer.starts_with(R"({"fail":"the line is not JSON: )")) << answer;
    }
    // A thousand nested arrays, properly closed, must be refused with an answer. It carries no id
    // although 5 stands before the nesting, so the whole line fails and not just its arguments.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_TRUE(served.ask(R"({"id":5,"cmd":"list_volumes","args":{"x":)" + deep + "}}").starts_with(R"({"fail":)"));
    // Leaving out "args" is fine for a command that needs none. The list itself depends on the
    // machine, so the check stops at its opening bracket.
    EXPECT_TRUE(served.ask(R"({"id":6,"cmd":"list_volumes"})").starts_with(R"({"id":6,"ok":[)"));
}

// Runs one real scan and then sends the other commands against it. The root is node 0 and its two
// entries are nodes 1 and 2, which leaves 3 for `b.md`, the id that the find_nodes answer expects.
TEST(Serve, RunsAScanAndAnswersEveryCommandOnIt) {
    TempDir dir;
    write_file(dir / "a.txt", "aaaa");
    write_file(dir / "sub" / "b.md", "bb");
    // The "started" message is compared in full below, so the root must be spelled the way the
    // backend reports it, even when the temporary folder lies behind a link.
    const std::string root = desktop::testing::canonical_text(dir.path());
    Served served;
    // The channel is an object here, not a string, to show that its value comes back unchanged in
    // each message.
    const auto started = parse(served.ask(R"({"id":1,"cmd":"start_scan","args":{"root":)" + json_string(root) +
                                          R"(,"options":[true,false,false,true],"progress_channel":{"tab":7}}})"));
    ASSERT_TRUE(started.HasMember("ok"));
    const std::string scan_id = started["ok"]["scanId"].GetString();
    // start_scan answers with an id while the scan reports through the channel. Without this wait
    // the calls below could meet a scan that is still running, and their "complete" status would
    // not hold.
    const std::string completed = served.out->wait_for(R"("type":"completed")");
    ASSERT_TRUE(completed.starts_with(R"({"channel":{"tab":7},"message":{"type":"completed","summary":{)")) << completed;
    const auto lines = served.out->lines();
    EXPECT_EQ(lines.front(), R"({"channel":{"tab":7},"message":{"type":"started","root":)" + json_string(root) + "}}");

    // Leaves the "args" object open: each call adds its own keys, if it has some, and closes both
    // objects with "}}".
    const std::string with_id = R"("args":{"scan_id":")" + scan_id + "\"";
    // The order matters: trashing node 1 turns "stale" to true, so get_scan_summary, which expects
    // false, has to come before it. The query `*.MD` finds `b.md`, so case is ignored, and "txt"
    // with its 4 bytes leads the breakdown ahead of "md" with 2.
    const std::pair<std::string, std::string> calls[] = {
        {R"({"id":2,"cmd":"get_children",)" + with_id + R"(,"sort":["logicalBytes","desc"],"offset":0,"limit":10}})",
         R"({"id":2,"ok":{"items":[{"id":)"},
        {R"({"id":3,"cmd":"get_top_items",)" + with_id + R"(,"kind":"files","limit":20}})", R"({"id":3,"ok":[{"id":)"},
        {R"({"id":4,"cmd":"get_extension_breakdown",)" + with_id + R"(,"limit":20}})",
         R"({"id":4,"ok":[{"extension":"txt","logicalBytes":4,)"},
        {R"({"id":12,"cmd":"find_nodes",)" + with_id + R"(,"query":"*.MD","limit":5}})",
         R"({"id":12,"ok":{"total":1,"items":[{"id":3,"name":"b.md",)"},
        {R"({"id":5,"cmd":"get_scan_summary",)" + with_id + "}}",
         R"({"id":5,"ok":{"scanId":")" + scan_id + R"(","status":"complete","stale":false,"summary":{)"},
        {R"({"id":6,"cmd":"cancel_scan",)" + with_id + "}}", R"({"id":6,"ok":{"scanId":")" + scan_id + R"(","status":"complete")"},
        {R"({"id":7,"cmd":"reveal_item",)" + with_id + R"(,"node_id":0}})", R"({"id":7,"error":{"kind":"io","message":{"message":")"},
        {R"({"id":8,"cmd":"open_item",)" + with_id + R"(,"node_id":1}})", R"({"id":8,"error":{"kind":"io","message":{"message":")"},
        {R"({"id":9,"cmd":"trash_item",)" + with_id + R"(,"node_id":0}})",
         R"({"id":9,"error":{"kind":"unsafePath","message":{"message":"refusing to trash the scan root"}}})"},
        {R"({"id":10,"cmd":"trash_item",)" + with_id + R"(,"node_id":1}})",
         R"({"id":10,"ok":{"scanId":")" + scan_id + R"(","status":"complete","stale":true,)"},
        {R"({"id":11,"cmd":"list_volumes","args":{}})", R"({"id":11,"ok":[)"},
    };
    for (const auto& [line, start] : calls) {
#ifdef _WIN32
        // Windows' opener works on items that exist: it would open windows, so the failure paths
        // are tested on a missing item in the backend's own tests. The recycle bin may be missing
        // where the tests run (wine); then the error says so.
        if (line.find("reveal_item") != std::string::npos || line.find("open_item") != std::string::npos) continue;
        // Asked only after the skip above, because asking is what would open a window.
        const std::string answer = served.ask(line);
        if (line.find(R"("id":10,)") != std::string::npos && answer.starts_with(R"({"id":10,"error":{"kind":"trash",)")) continue;
#else
        const std::string answer = served.ask(line);
#endif
        EXPECT_TRUE(answer.starts_with(start)) << line << "\n -> " << answer;
    }
}

// The bad line stands in the middle to show that the loop goes on after a failure and still
// answers the line behind it.
TEST(Serve, TheLoopAnswersLinesInOrderUntilTheInputEnds) {
    Backend backend;
    auto out = std::make_shared<RecordingLines>();
    std::vector<std::string> input = {R"({"id":1,"cmd":"list_volumes"})", "oops", R"({"id":3,"cmd":"x"})"};
    std::size_t next = 0;
    serve_lines(
        backend.dispatcher,
        [&]() -> std::optional<std::string> {
            // An empty optional is the end of input; an empty string would be one more line to
            // answer.
            if (next == input.size()) return std::nullopt;
            return input[next++];
        },
        out);
    const auto lines = out->lines();
    // Exactly one answer per line and none for the end of input. It is an assertion because the
    // checks below index into the list.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with(R"({"id":1,"ok":)"));
    EXPECT_TRUE(lines[1].starts_with(R"({"fail":"the line is not JSON)"));
    EXPECT_EQ(lines[2], R"({"id":3,"fail":"Command x not found"})");
}

}  // namespace
}  // namespace corvane::cli
