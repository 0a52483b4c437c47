// open_scan_file and export_scan through the dispatcher, and the item actions and folder refresh
// that a scan read from a file refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "backend/commands/export_command.hpp"
#include "backend/registry/scan_file_import.hpp"
#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Opened {
    CommandResult result;
    std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
};

// The channel is registered before the call, because the command names it by number, and it is
// shared with the caller, so its messages can be examined after this returns. A refused call comes
// back as a result too, so tests of bad paths use the same helper.
Opened open_file(Backend& backend, const fs::path& file) {
    Opened opened;
    const int id = backend.channels.add(opened.channel);
    opened.result = backend.call("open_scan_file", R"({"path":)" + json_string(file.string()) +
                                                       R"(,"progress_channel":)" + std::to_string(id) + "}");
    return opened;
}

rapidjson::Document status_of(const Backend& backend, const std::string& scan_id) {
    const CommandResult result = backend.call("get_scan_summary", R"({"scan_id":")" + scan_id + R"("})");
    EXPECT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
    return parse(result.body);
}

// Waits until the worker has stored an outcome (a refused file sends no final event).
rapidjson::Document final_status(const Backend& backend, const std::string& scan_id) {
    // Polls up to 3000 times with 10 ms between, so a stuck worker costs about 30 seconds and a
    // failed test, not a hang.
    for (int i = 0; i < 3000; ++i) {
        auto status = status_of(backend, scan_id);
        if (std::string_view(status["status"].GetString()) != "running") return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the scan did not end";
    return status_of(backend, scan_id);
}

TEST(ScanFileCommands, AnExportedScanOpensWithTheSameTotalsAndRefusesItemActions) {
    TempDir dir;
    write_file(dir / "tree" / "a.txt", "hello");
    write_file(dir / "tree" / "sub" / "b.bin", std::string(100, 'x'));
    Backend backend;
    const std::string walked = backend.scan(dir / "tree");
    const fs::path file = dir / "scan.json";
    const CommandResult exported =
        backend.call("export_scan", R"({"scan_id":")" + walked + R"(","path":)" + json_string(file.string()) + "}");
    ASSERT_EQ(exported.kind, CommandResult::Kind::ok) << exported.body;
    EXPECT_EQ(exported.body, "null");

    Opened opened = open_file(backend, file);
    ASSERT_EQ(opened.result.kind, CommandResult::Kind::ok) << opened.result.body;
    const std::string imported = parse(opened.result.body)["scanId"].GetString();
    ASSERT_TRUE(opened.channel->wait_for_end());
    const auto messages = opened.channel->messages();
    EXPECT_EQ(type_of(messages.front()), "started");
    EXPECT_EQ(type_of(messages[1]), "progress");
    EXPECT_EQ(type_of(messages.back()), "completed");

    const auto walked_status = status_of(backend, walked);
    const auto imported_status = status_of(backend, imported);
    EXPECT_STREQ(imported_status["status"].GetString(), "complete");
    // Both summaries are written out as JSON text and compared as one string, so the totals and
    // the order of the fields must agree.
    rapidjson::StringBuffer a, b;
    json::Writer wa(a), wb(b);
    walked_status["summary"].Accept(wa);
    imported_status["summary"].Accept(wb);
    EXPECT_STREQ(a.GetString(), b.GetString());

    // A refresh would walk this machine's folder of the same name into the file's tree.
    const int channel = backend.channels.add(std::make_shared<RecordingChannel>());
    // The four commands get the same arguments, each for two node ids, so eight calls in all. The
    // message is checked as well as the kind, because unsafePath alone would not show that the
    // scan's origin was the reason.
    for (const char* command : {"open_item", "reveal_item", "trash_item", "refresh_folder"}) {
        for (const char* node : {"0", "1"}) {
            const CommandResult refused =
                backend.call(command, R"({"scan_id":")" + imported + R"(","node_id":)" + node +
                                          R"(,"progress_channel":)" + std::to_string(channel) + "}");
            ASSERT_EQ(refused.kind, CommandResult::Kind::error) << command;
            const auto error = parse(refused.body);
            EXPECT_STREQ(error["kind"].GetString(), "unsafePath") << command;
            EXPECT_EQ(std::string(error["message"]["message"].GetString()), imported_scan_reason) << command;
        }
    }
    // trash_item was among the refused commands and the imported tree names this very file, so its
    // presence shows that the refusal came before anything was moved.
    EXPECT_TRUE(fs::exists(dir / "tree" / "a.txt"));
    // The imported scan can itself be exported again.
    const CommandResult again = backend.call(
        "export_scan", R"({"scan_id":")" + imported + R"(","path":)" + json_string((dir / "again.json").string()) + "}");
    ASSERT_EQ(again.kind, CommandResult::Kind::ok) << again.body;
    // The comparison starts at the first line break, so the header on line one may differ while
    // the tree below it must match byte for byte. Without a line break find would return npos and
    // substr would throw.
    EXPECT_EQ(read_all(dir / "again.json").substr(read_all(dir / "again.json").find('\n')),
              read_all(file).substr(read_all(file).find('\n')));
}

TEST(ScanFileCommands, ABadFileFailsTheScanWithOneLine) {
    TempDir dir;
    // The JSON is well formed and the first two names are accepted; only the third entry's name is
    // refused, so the reader is already inside the tree when it fails.
    write_file(dir / "bad.json", R"([1,2,{},[{"name":"/r"},{"name":"a"},{"name":"../x"}]])");
    Backend backend;
    Opened opened = open_file(backend, dir / "bad.json");
    // The call succeeds although the file is bad: up front only the path is checked, and the
    // contents are read later by the worker.
    ASSERT_EQ(opened.result.kind, CommandResult::Kind::ok) << opened.result.body;
    const std::string scan_id = parse(opened.result.body)["scanId"].GetString();
    const auto status = final_status(backend, scan_id);
    EXPECT_STREQ(status["status"].GetString(), "failed");
    EXPECT_TRUE(status["summary"].IsNull());
    // Counted from zero, the string "../x" with its quotes fills bytes 44 to 49, so 50 is the
    // position right after it. The path is made canonical because the import reports the resolved
    // path, which differs when the temporary folder lies behind a link.
    EXPECT_EQ(std::string(status["errorMessage"].GetString()),
              fs::canonical(dir / "bad.json").string() + ": the name \"../x\" holds a '/' at byte 50");
    for (const auto& message : opened.channel->messages()) EXPECT_NE(type_of(message), "completed");
    // A failed scan keeps its entry but has no tree, so a query answers scanNotReady and not
    // scanNotFound.
    const CommandResult query = backend.call("get_top_items", R"({"scan_id":")" + scan_id + R"(","kind":"files","limit":5})");
    EXPECT_STREQ(parse(query.body)["kind"].GetString(), "scanNotReady");
}

TEST(ScanFileCommands, UnusableFilesAndTargetsAreRefusedUpFront) {
    TempDir dir;
    fs::create_directories(dir / "folder");
    Backend backend;
    struct Case {
        fs::path path;
        std::string ending;
    };
    const Case cases[] = {
        {dir / "missing.json", ": No such file or directory (os error 2)"},
        {dir / "folder", " is not a file"},
        {"", ": No such file or directory (os error 2)"},
    };
    // Only the ending is compared, as the message opens with the path. The missing file fails when
    // its path is resolved, the folder at the check of the file type, and the empty path before
    // the file system is asked.
    for (const auto& c : cases) {
        Opened opened = open_file(backend, c.path);
        ASSERT_EQ(opened.result.kind, CommandResult::Kind::error) << c.path;
        const auto error = parse(opened.result.body);
        EXPECT_STREQ(error["kind"].GetString(), "invalidPath");
        EXPECT_TRUE(std::string(error["message"]["message"].GetString()).ends_with(c.ending)) << opened.result.body;
    }
    // The path is checked before a scan is registered, so the three refusals must leave the
    // registry empty.
    EXPECT_TRUE((*backend.state->scans->lock())->empty());

    write_file(dir / "tree" / "a", "x");
    const std::string scan_id = backend.scan(dir / "tree");
    const struct {
        std::string args, kind;
    } exports[] = {
        {R"({"scan_id":"nope","path":)" + json_string((dir / "x.json").string()) + "}", "scanNotFound"},
        {R"({"scan_id":")" + scan_id + R"(","path":)" + json_string((dir / "folder").string()) + "}", "io"},
        {R"({"scan_id":")" + scan_id + R"(","path":)" + json_string((dir / "no" / "such" / "x.json").string()) + "}", "io"},
    };
    for (const auto& e : exports) {
        const CommandResult result = backend.call("export_scan", e.args);
        ASSERT_EQ(result.kind, CommandResult::Kind::error) << e.args;
        EXPECT_EQ(std::string(parse(result.body)["kind"].GetString()), e.kind) << result.body;
    }
    EXPECT_FALSE(fs::exists(dir / "x.json"));
    // Nothing but what the test made: no temporary file was left behind.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no set order, so the names are sorted before they are
    // compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"folder", "tree"}));
}

TEST(ScanFileCommands, AnExportReplacesTheTargetWhole) {
    TempDir dir;
    write_file(dir / "tree" / "a", "x");
    write_file(dir / "scan.json", "old contents");
    Backend backend;
    const std::string scan_id = backend.scan(dir / "tree");
    const CommandResult result = backend.call(
        "export_scan", R"({"scan_id":")" + scan_id + R"(","path":)" + json_string((dir / "scan.json").string()) + "}");
    ASSERT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
    // The new text must begin at byte 0, so an export that appended to the old contents would fail
    // here.
    EXPECT_TRUE(read_all(dir / "scan.json").starts_with("[1,2,{\"progname\":\"corvane\""));
}

TEST(ScanFileCommands, MissingArgumentsAreTheBridgesFailures) {
    Backend backend;
    // These bodies are plain text, not the JSON error object of the other refusals, so they are
    // compared as they are. With both arguments absent, path is the one reported.
    EXPECT_EQ(backend.call("open_scan_file", "{}").body, "command open_scan_file missing required key path");
    EXPECT_EQ(backend.call("export_scan", R"({"scan_id":"x"})").body, "command export_scan missing required key path");
}

}  // namespace
}  // namespace corvane::desktop::testing
