// Fuzz target for the dispatcher, in the libFuzzer interface (LLVMFuzzerTestOneInput), so any
// driver can run it: the corpus replay that CTest runs, or AFL++'s driver for a fuzzing run.
//
// Input: the command name, a newline, then the argument text. "@ID" in the arguments stands for
// the id of a finished scan of a small fixture folder, so the queries and item actions reach the
// tree. Every answer must be one of the three shapes: ok with JSON, an AppError object, or a
// non-empty failure text; anything else aborts. Exports are written only inside the harness's
// own folder (a plain file name, no '/'): an input must never replace a file elsewhere.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

#include <rapidjson/document.h>

#include "backend/actions/platform.hpp"
#include "backend/commands/dispatcher.hpp"
#include "backend/registry/app_state.hpp"
#include "backend/saved_scans/saved_scan_store.hpp"

namespace {

namespace fs = std::filesystem;
using corvane::desktop::CommandResult;

class DiscardingChannel final : public corvane::desktop::Channel {
public:
    bool post(std::string_view) override { return true; }
};

struct Harness {
    std::shared_ptr<corvane::desktop::AppState> state = std::make_shared<corvane::desktop::AppState>();
    corvane::desktop::Dispatcher dispatcher{state, corvane::desktop::make_platform()};
    corvane::desktop::ChannelResolver channels = [](const rapidjson::Value&)
        -> std::expected<std::shared_ptr<corvane::desktop::Channel>, std::string> {
        return std::make_shared<DiscardingChannel>();
    };
    fs::path root;
    std::string scan_id;
};

void require(bool condition) {
    if (!condition) std::abort();
}

bool is_json(std::string_view text, rapidjson::Document& document) {
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    return !document.HasParseError();
}

void check_shape(const CommandResult& result) {
    rapidjson::Document document;
    switch (result.kind) {
        case CommandResult::Kind::ok:
            require(is_json(result.body, document));
            return;
        case CommandResult::Kind::error: {
            require(is_json(result.body, document) && document.IsObject() && document.MemberCount() == 2);
            require(document.HasMember("kind") && document["kind"].IsString());
            const auto& message = document["message"];
            require(message.IsObject() && message.MemberCount() == 1 && message.MemberBegin()->value.IsString());
            return;
        }
        case CommandResult::Kind::fail:
            require(!result.body.empty());
            return;
    }
    require(false);
}

// Scans the fixture folder and waits for the end: "@ID" names this scan.
void start_fixture_scan(Harness& h) {
    const std::string args =
        R"({"root":")" + h.root.string() + R"(","options":[true,false,false,true],"progress_channel":0})";
    const CommandResult started = h.dispatcher.dispatch("start_scan", args, h.channels);
    rapidjson::Document document;
    require(started.kind == CommandResult::Kind::ok && is_json(started.body, document));
    h.scan_id = document["scanId"].GetString();
    for (;;) {
        const CommandResult status =
            h.dispatcher.dispatch("get_scan_summary", R"({"scan_id":")" + h.scan_id + "\"}", h.channels);
        rapidjson::Document s;
        require(is_json(status.body, s));
        if (std::string_view(s["status"].GetString()) != "running") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Removed when the process ends: a fuzzing run starts thousands of processes.
struct SandboxFolder {
    fs::path path;
    ~SandboxFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// A folder to scan, an empty trash and no desktop: nothing leaves the sandbox.
Harness& harness() {
    static Harness* instance = [] {
        static const SandboxFolder sandbox{fs::temp_directory_path() / ("corvane-fuzz-" + std::to_string(getpid()))};
        const fs::path& base = sandbox.path;
        fs::create_directories(base / "data");
        fs::create_directories(base / "exports");
        fs::current_path(base / "exports");
        fs::create_directories(base / "apps");
        setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (base / "apps").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        const fs::path root = base / "root";
        for (const char* name : {"a.txt", "b.bin", "sub/c.txt", "sub/deeper/d", "e"}) {
            fs::create_directories((root / name).parent_path());
            std::ofstream(root / name) << name;
        }
        static Harness made;  // lives for the whole run; workers may still hold the state
        made.state->walk.read_threads = 1;  // one thread per scan: inputs may start many
        // Finished scans are saved inside the sandbox, so the saved-scan commands have one to find.
        made.state->saved_scans = std::make_shared<corvane::desktop::SavedScanStore>(
            base / "cache", corvane::desktop::Retention{}, [](std::string_view) {});
        made.root = root;
        start_fixture_scan(made);
        return &made;
    }();
    return *instance;
}

std::string with_scan_id(std::string_view args, const std::string& scan_id) {
    std::string out(args);
    for (std::size_t at = out.find("@ID"); at != std::string::npos; at = out.find("@ID", at + scan_id.size()))
        out.replace(at, 3, scan_id);
    return out;
}

// An export whose "path" could leave the harness's folder.
bool writes_outside(std::string_view command, const std::string& args) {
    if (command != "export_scan") return false;
    rapidjson::Document document;
    document.Parse(args.data(), args.size());
    if (document.HasParseError() || !document.IsObject()) return false;
    const auto path = document.FindMember("path");
    if (path == document.MemberEnd() || !path->value.IsString()) return false;
    const std::string_view name(path->value.GetString(), path->value.GetStringLength());
    return name.find('/') != std::string_view::npos || name == ".." || name == "." || name.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Harness& h = harness();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view command = input.substr(0, newline);
    const std::string args = newline == std::string_view::npos ? "{}" : with_scan_id(input.substr(newline + 1), h.scan_id);
    if (writes_outside(command, args)) return 0;
    const CommandResult result = h.dispatcher.dispatch(command, args, h.channels);
    check_shape(result);
    // A scan, refresh or file read the input started is stopped and forgotten at once: the input
    // may name any folder or file, "/" included.
    if ((command == "start_scan" || command == "refresh_folder" || command == "open_scan_file") &&
        result.kind == CommandResult::Kind::ok) {
        rapidjson::Document document;
        require(is_json(result.body, document));
        const std::string id = document["scanId"].GetString();
        check_shape(h.dispatcher.dispatch("release_scan", R"({"scan_id":")" + id + "\"}", h.channels));
    }
    // The fixture scan is scanned anew when an input released it, so later inputs reach a tree.
    const CommandResult fixture =
        h.dispatcher.dispatch("get_scan_summary", R"({"scan_id":")" + h.scan_id + "\"}", h.channels);
    if (fixture.kind != CommandResult::Kind::ok) start_fixture_scan(h);
    return 0;
}
