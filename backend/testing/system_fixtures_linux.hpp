// Fixtures for tests that need what only root can set up: a file system mounted for the test and
// a second local user. Each test checks `root_only_reason()` first and skips with it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::desktop::testing {

// Why a test that mounts or acts as another user cannot run here; nothing when it can.
std::optional<std::string> root_only_reason();

// A file system mounted at `point` (created when missing) for a test, unmounted when it goes: a
// fresh tmpfs with the given mode at its top, or a folder bound there (same device as the folder).
class TestMount {
public:
    static std::unique_ptr<TestMount> tmpfs(std::filesystem::path point, mode_t mode);
    static std::unique_ptr<TestMount> bind(const std::filesystem::path& folder, std::filesystem::path point);
    // Nothing mounted yet: what the two above start from.
    explicit TestMount(std::filesystem::path point) : point_(std::move(point)) {}
    ~TestMount();
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    bool mounted() const { return mounted_; }
    const std::filesystem::path& path() const { return point_; }

private:
    std::filesystem::path point_;
    bool mounted_ = false;
};

// Another local user: a user and group id no account has. What it does runs in a child process
// that has dropped to those ids (and no supplementary groups), so it can do no more than such a
// user could.
class OtherUser {
public:
    OtherUser();
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    // Runs `act` as this user; true when the child ran it and it answered true.
    bool run(const std::function<bool()>& act) const;

private:
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace corvane::desktop::testing
