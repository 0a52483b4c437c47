// Fixtures for the backend's tests: temporary folders, channels that record, fail or hold back
// posts, and a backend with the real platform behind the dispatcher.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "backend/actions/platform.hpp"
#include "backend/commands/dispatcher.hpp"
#include "backend/registry/app_state.hpp"
#include "backend/registry/channel.hpp"

namespace corvane::desktop::testing {

namespace fs = std::filesystem;

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view name) const { return path_ / name; }

private:
    fs::path path_;
};

void write_file(const fs::path& path, std::string_view content);
// The file's whole content; empty when it cannot be read.
std::string read_file(const fs::path& path);
// The path as the backend makes it canonical (on Windows the \\?\ form, which fs::canonical
// does not give).
std::string canonical_text(const fs::path& path);

class RecordingChannel : public Channel {
public:
    bool post(std::string_view json_text) override;
    std::vector<std::string> messages() const;
    // Waits until a message's "type" is "completed" or "cancelled"; false on timeout.
    bool wait_for_end(std::chrono::seconds limit = std::chrono::seconds(30)) const;
    // Called with each message before it is recorded, on the posting thread.
    std::function<void(std::string_view)> on_post;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> messages_;
    bool ended_ = false;
};

class FailingChannel : public Channel {
public:
    bool post(std::string_view) override;
    int posts() const;

private:
    mutable std::mutex mutex_;
    int posts_ = 0;
};

// Holds every post until opened: keeps a walk going for as long as a test needs it running.
class GateChannel : public RecordingChannel {
public:
    bool post(std::string_view json_text) override;
    void open();
    bool wait_for_first_post(std::chrono::seconds limit = std::chrono::seconds(30)) const;

private:
    mutable std::mutex gate_mutex_;
    mutable std::condition_variable gate_changed_;
    bool open_ = false;
    bool posted_ = false;
};

rapidjson::Document parse(std::string_view json_text);
std::string type_of(std::string_view event_json);

// A resolver that hands out the channels a test registered, by the integer it passes.
class Channels {
public:
    int add(std::shared_ptr<Channel> channel);
    ChannelResolver resolver() const;

private:
    std::shared_ptr<std::vector<std::shared_ptr<Channel>>> channels_ =
        std::make_shared<std::vector<std::shared_ptr<Channel>>>();
    std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
};

struct Backend {
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    std::shared_ptr<Platform> platform = make_platform();
    Dispatcher dispatcher{state, platform};
    Channels channels;

    CommandResult call(std::string_view command, std::string_view args) const;
    // Starts a scan of `root` reporting to `channel`; returns the scan id (the test fails otherwise).
    std::string start(const fs::path& root, std::shared_ptr<Channel> channel, bool follow_symlinks = false);
    // Starts a scan and waits for its final event.
    std::string scan(const fs::path& root, bool follow_symlinks = false);
};

// JSON string literal of a path or text, quotes included.
std::string json_string(std::string_view text);

}  // namespace corvane::desktop::testing
