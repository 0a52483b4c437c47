/*
 * Mounts file systems and runs code as another user for tests, using Linux system calls that need
 * root. A failed mount does not throw: it shows in `mounted()`, and the destructor then unmounts
 * nothing.
 */
#include "backend/testing/system_fixtures_linux.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace corvane::desktop::testing {

std::optional<std::string> root_only_reason() {
    if (::geteuid() != 0) return std::string("needs root to mount a file system and act as another user");
    return std::nullopt;
}

std::unique_ptr<TestMount> TestMount::tmpfs(std::filesystem::path point, mode_t mode) {
    auto made = std::make_unique<TestMount>(std::move(point));
    std::error_code ignored;
    std::filesystem::create_directories(made->point_, ignored);
    char options[32];
    // Written in octal, as the mount option expects: 0700 becomes `mode=0700`.
    std::snprintf(options, sizeof options, "mode=%04o", static_cast<unsigned>(mode));
    made->mounted_ = ::mount("tmpfs", made->point_.c_str(), "tmpfs", 0, options) == 0;
    return made;
}

std::unique_ptr<TestMount> TestMount::bind(const std::filesystem::path& folder, std::filesystem::path point) {
    auto made = std::make_unique<TestMount>(std::move(point));
    std::error_code ignored;
    std::filesystem::create_directories(made->point_, ignored);
    made->mounted_ = ::mount(folder.c_str(), made->point_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    return made;
}

TestMount::~TestMount() {
    // Detaching works even while something still has a file open there.
    if (mounted_) ::umount2(point_.c_str(), MNT_DETACH);
}

OtherUser::OtherUser() {
    // The first ids from a high number that no account or group has.
    uid_t id = 61000;
    while (::getpwuid(id) != nullptr || ::getgrgid(id) != nullptr) ++id;
    // One number serves as both ids, as the loop stops only where neither is taken.
    uid_ = id;
    gid_ = id;
}

bool OtherUser::run(const std::function<bool()>& act) const {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // Groups go first and the user id last, because a process that has given up root may no
        // longer change its groups.
        const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(gid_, gid_, gid_) == 0 &&
                             ::setresuid(uid_, uid_, uid_) == 0;
        ::_exit(dropped && act() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A child ended by a signal counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace corvane::desktop::testing
