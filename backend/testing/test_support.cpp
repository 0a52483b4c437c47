/*
 * Helpers shared by the backend tests: temporary folders, file reading and writing, channels that
 * record, refuse or hold back events, and a driver for the backend's commands. A scan starts by
 * adding its channel to `Channels`, whose index travels in the command's JSON and is turned back
 * into the channel by the resolver. Events may arrive on another thread, so the channels guard
 * their state with a mutex and wake waiting tests through condition variables.
 */
#include "backend/testing/test_support.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <random>

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "core/platform/canonical_path.hpp"
#include "core/platform/system_error.hpp"

namespace corvane::desktop::testing {

TempDir::TempDir() {
    // A fresh folder of its own: names are drawn until the system creates one.
    std::random_device random;
    // `create_directory` answers false when the name is already taken, which draws another; a real
    // failure throws and ends the loop.
    do {
        path_ = fs::temp_directory_path() / ("corvane-test-" + std::to_string(random()));
    } while (!fs::create_directory(path_));
}

std::string canonical_text(const fs::path& path) {
    auto canonical = canonical_path(path.string());
    if (!canonical) throw std::runtime_error("no canonical path for " + path.string() + ": " + canonical.error());
    return *canonical;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Folders a test made unreadable must be opened up again before they can go.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are left alone, since setting permissions through one would change its target,
        // which may lie outside this folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, std::string_view content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool RecordingChannel::post(std::string_view json_text) {
    // Runs before the lock is taken, so the hook may itself call `messages()` without a deadlock;
    // it does not find this message there yet.
    if (on_post) on_post(json_text);
    {
        std::lock_guard lock(mutex_);
        messages_.emplace_back(json_text);
        const std::string type = type_of(json_text);
        // Only these two types end the wait. A scan that ends with another event leaves
        // `wait_for_end` to run out its limit and return false.
        if (type == "completed" || type == "cancelled") ended_ = true;
    }
    changed_.notify_all();
    return true;
}

std::vector<std::string> RecordingChannel::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

bool RecordingChannel::wait_for_end(std::chrono::seconds limit) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return ended_; });
}

bool FailingChannel::post(std::string_view) {
    std::lock_guard lock(mutex_);
    ++posts_;
    return false;
}

int FailingChannel::posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

bool GateChannel::post(std::string_view json_text) {
    {
        std::unique_lock lock(gate_mutex_);
        // Set before blocking, so a test can wait until the poster has arrived, act while it is
        // held, and then call `open()`. Once open, the gate stays open and later posts pass
        // straight through.
        posted_ = true;
        gate_changed_.notify_all();
        gate_changed_.wait(lock, [this] { return open_; });
    }
    // The gate's lock is released by now, and the message is recorded only after the gate has
    // opened.
    return RecordingChannel::post(json_text);
}

void GateChannel::open() {
    std::lock_guard lock(gate_mutex_);
    open_ = true;
    gate_changed_.notify_all();
}

bool GateChannel::wait_for_first_post(std::chrono::seconds limit) const {
    std::unique_lock lock(gate_mutex_);
    return gate_changed_.wait_for(lock, limit, [this] { return posted_; });
}

rapidjson::Document parse(std::string_view json_text) {
    rapidjson::Document document;
    document.Parse(json_text.data(), json_text.size());
    EXPECT_FALSE(document.HasParseError()) << json_text;
    return document;
}

std::string type_of(std::string_view event_json) {
    rapidjson::Document document;
    document.Parse(event_json.data(), event_json.size());
    // Text that is not an object with a string `type` gives an empty type instead of failing the
    // test, unlike `parse`.
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("type") || !document["type"].IsString())
        return {};
    return document["type"].GetString();
}

int Channels::add(std::shared_ptr<Channel> channel) {
    std::lock_guard lock(*mutex_);
    channels_->push_back(std::move(channel));
    // The id is the channel's position in the list, so the first one added is 0.
    return static_cast<int>(channels_->size() - 1);
}

ChannelResolver Channels::resolver() const {
    // The closure shares the list and its mutex instead of copying the channels, so it also finds
    // channels added after it was made.
    return [channels = channels_, mutex = mutex_](const rapidjson::Value& value)
               -> std::expected<std::shared_ptr<Channel>, std::string> {
        std::lock_guard lock(*mutex);
        // With two channels, 0 and 1 resolve; -1, 2 or a value that is not an integer is an
        // unknown channel.
        if (!value.IsInt() || value.GetInt() < 0 || static_cast<std::size_t>(value.GetInt()) >= channels->size())
            return std::unexpected(std::string("unknown channel"));
        return (*channels)[static_cast<std::size_t>(value.GetInt())];
    };
}

CommandResult Backend::call(std::string_view command, std::string_view args) const {
    return dispatcher.dispatch(command, args, channels.resolver());
}

std::string Backend::start(const fs::path& root, std::shared_ptr<Channel> channel, bool follow_symlinks) {
    // Added before the command is sent, because its arguments carry the id and the scan may post
    // at once.
    const int id = channels.add(std::move(channel));
    const std::string options = std::string(R"({"includeHidden":true,"stayOnFilesystem":false,"followSymlinks":)") +
                                (follow_symlinks ? "true" : "false") + R"(,"computeAllocated":true})";
    const CommandResult result =
        call("start_scan", R"({"root":)" + json_string(root.string()) + R"(,"options":)" + options +
                               R"(,"progress_channel":)" + std::to_string(id) + "}");
    EXPECT_EQ(result.kind, CommandResult::Kind::ok) << result.body;
    // `EXPECT_EQ` lets the test go on, so this return keeps a failed result's body from being read
    // as a scan id.
    if (result.kind != CommandResult::Kind::ok) return {};
    return parse(result.body)["scanId"].GetString();
}

std::string Backend::scan(const fs::path& root, bool follow_symlinks) {
    auto channel = std::make_shared<RecordingChannel>();
    std::string scan_id = start(root, channel, follow_symlinks);
    // Returns once the final event is recorded; work the worker does after that event may still be
    // running.
    EXPECT_TRUE(channel->wait_for_end());
    return scan_id;
}

std::string json_string(std::string_view text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // Adds the quotes and escapes too, so the result can be placed directly in JSON: a"b becomes
    // "a\"b".
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}

}  // namespace corvane::desktop::testing
