// The backend tests run against the real trash, opener and file system, in a sandboxed
// environment set up before anything reads it (GLib keeps the data folders it sees first):
// the trash lives in a temporary XDG_DATA_HOME, no application is registered for any type, and
// there is no session bus, so reveal and open take their failure paths.
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "backend/testing/test_support.hpp"

namespace {

class SandboxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const auto& home = data_home_.path();
        std::filesystem::create_directories(home / "data");
        std::filesystem::create_directories(home / "apps");
        std::filesystem::create_directories(home / "runtime");
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (home / "apps").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        setenv("GIO_USE_VFS", "local", 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }

private:
    corvane::desktop::testing::TempDir data_home_;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new SandboxEnvironment);  // gtest takes ownership
    return RUN_ALL_TESTS();
}
