// open_item and reveal_item's second road on a machine that has a default application for folders
// but no file manager on the session bus. The application is a small script registered in this
// program's own data folder, set up before GIO first looks for applications; it notes every URI
// it is started with.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "backend/testing/test_support.hpp"

namespace corvane::desktop::testing {
namespace {

class FolderOpenerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const fs::path& home = sandbox_.path();
        fs::create_directories(home / "data" / "applications");
        fs::create_directories(home / "config");
        fs::create_directories(home / "runtime");
        // Notes the URI it got, then where its standard streams lead and its session and process.
        write_file(home / "opener.sh", "#!/bin/sh\necho \"$1\" >> '" + (home / "opened.log").string() + "'\n" +
                                           "echo $(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)"
                                           " $(cut -d' ' -f6 /proc/$$/stat) $$ >> '" +
                                           (home / "launched.log").string() + "'\n");
        fs::permissions(home / "opener.sh", fs::perms::owner_all);
        write_file(home / "data" / "applications" / "corvane-test-opener.desktop",
                   "[Desktop Entry]\nType=Application\nName=Test opener\nExec=" + (home / "opener.sh").string() +
                       " %u\nMimeType=inode/directory;\n");
        write_file(home / "config" / "mimeapps.list",
                   "[Default Applications]\ninode/directory=corvane-test-opener.desktop\n");
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (home / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (home / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
        setenv("GIO_USE_VFS", "local", 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        log_ = home / "opened.log";
        launched_ = home / "launched.log";
    }
    static fs::path log_;
    static fs::path launched_;

private:
    TempDir sandbox_;
};

fs::path FolderOpenerEnvironment::log_;
fs::path FolderOpenerEnvironment::launched_;

// The arguments the opener was started with, once `count` have come (the launch is asynchronous).
std::vector<std::string> opened(std::size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 3000 && lines.size() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lines.clear();
        std::ifstream in(FolderOpenerEnvironment::log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    return lines;
}

TEST(Opener, OpenStartsTheDefaultApplicationAndRevealFallsBackToTheFolder) {
    TempDir dir;
    write_file(dir / "inner folder" / "file.txt", "x");
    Backend backend;
    const std::string scan_id = backend.scan(dir.path());
    // GIO hands a local file to the application as its path.
    const std::string folder = (fs::canonical(dir.path()) / "inner folder").string();

    const CommandResult open = backend.call("open_item", R"({"scan_id":")" + scan_id + R"(","node_id":1})");
    EXPECT_EQ(open, (CommandResult{CommandResult::Kind::ok, "null"}));
    EXPECT_EQ(opened(1), (std::vector<std::string>{folder}));

    // No file manager answers on the bus: the folder that holds the item is opened instead.
    const CommandResult reveal = backend.call("reveal_item", R"({"scan_id":")" + scan_id + R"(","node_id":2})");
    EXPECT_EQ(reveal, (CommandResult{CommandResult::Kind::ok, "null"}));
    EXPECT_EQ(opened(2), (std::vector<std::string>{folder, folder}));
}

// A program started by open or reveal keeps nothing of this one: its standard streams lead to
// /dev/null (never into the JSON lines that `corvane-cli serve` writes, nor holding its pipes open
// once it has ended), and it leads a session of its own.
TEST(Opener, TheStartedProgramHasItsOwnSessionAndNoneOfOurStreams) {
    std::ofstream(FolderOpenerEnvironment::log_, std::ios::trunc);
    std::ofstream(FolderOpenerEnvironment::launched_, std::ios::trunc);
    TempDir dir;
    write_file(dir / "folder" / "file.txt", "x");
    Backend backend;
    const std::string scan_id = backend.scan(dir.path());
    ASSERT_EQ(backend.call("open_item", R"({"scan_id":")" + scan_id + R"(","node_id":1})").kind, CommandResult::Kind::ok);
    ASSERT_EQ(opened(1).size(), 1u);
    std::string line;
    for (int i = 0; i < 3000 && line.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(FolderOpenerEnvironment::launched_);
        std::getline(in, line);
    }
    std::istringstream fields(line);
    std::string in, out, err, session, process;
    fields >> in >> out >> err >> session >> process;
    EXPECT_EQ(in, "/dev/null") << line;
    EXPECT_EQ(out, "/dev/null") << line;
    EXPECT_EQ(err, "/dev/null") << line;
    EXPECT_EQ(session, process) << "the program leads its own session: " << line;
    EXPECT_NE(session, std::to_string(::getsid(0))) << line;
}

// Two folders whose names read alike as text: one holds the byte 0xFF, the other really holds
// U+FFFD. Open must reach the first, byte for byte.
TEST(Opener, OpenReachesANameThatIsNotText) {
    std::ofstream(FolderOpenerEnvironment::log_, std::ios::trunc);
    TempDir dir;
    const std::string raw_name = "bad\xff";
    write_file(dir / raw_name / "inside.txt", "x");
    fs::create_directory(dir / "bad\xEF\xBF\xBD");
    Backend backend;
    const std::string scan_id = backend.scan(dir.path());
    const auto page = parse(backend.call("get_children", R"({"scan_id":")" + scan_id +
                                                             R"(","node_id":null,"sort":["name","asc"],"offset":0,"limit":10})")
                                .body);
    std::uint32_t raw_node = 0;
    for (const auto& item : page["items"].GetArray()) {
        EXPECT_STREQ(item["name"].GetString(), "bad\xEF\xBF\xBD");
        if (item["childCount"].GetUint() == 1) raw_node = item["id"].GetUint();
    }
    ASSERT_NE(raw_node, 0u);

    const CommandResult open =
        backend.call("open_item", R"({"scan_id":")" + scan_id + R"(","node_id":)" + std::to_string(raw_node) + "}");
    EXPECT_EQ(open, (CommandResult{CommandResult::Kind::ok, "null"}));
    EXPECT_EQ(opened(1), (std::vector<std::string>{(fs::canonical(dir.path()) / raw_name).string()}));
}

}  // namespace
}  // namespace corvane::desktop::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // gtest owns the environment.
    ::testing::AddGlobalTestEnvironment(new corvane::desktop::testing::FolderOpenerEnvironment);
    return RUN_ALL_TESTS();
}
