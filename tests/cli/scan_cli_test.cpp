// Runs the built corvane-cli on a small tree made by the test and checks what it prints.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

// POSIX leaves this declaration to the program. Through it the child gets the test's own
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// What one run left behind. The status stays -1 when the program could not be started or did not
// exit by itself, which no real exit code (0 to 255) can be confused with.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test a fresh folder with the tree to scan in tree/. The captured output lies beside
// the tree, not in it, so it does not change the counts of a scan.
class ScanCli : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds
        // the real path.
        std::string pattern = (fs::temp_directory_path() / "corvane-cli-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        work_ = pattern;
        root_ = work_ / "tree";
        // tree/: big.bin 3000, notes.TXT 100, .hidden 10, link -> big.bin, sub/a.txt 500, sub/deeper/b.gz 2000
        fs::create_directories(root_ / "sub" / "deeper");
        // The sizes are chosen to differ, which gives the lists sorted by size one possible order.
        // The totals, shares and ranks expected in the tests below all follow from them, so a
        // change here changes those numbers too.
        write(root_ / "big.bin", 3000);
        write(root_ / "notes.TXT", 100);
        write(root_ / ".hidden", 10);
        write(root_ / "sub" / "a.txt", 500);
        write(root_ / "sub" / "deeper" / "b.gz", 2000);
        // The target is relative and is resolved from the link's own folder, tree/.
        fs::create_symlink("big.bin", root_ / "link");
    }

    void TearDown() override {
        std::error_code ignored;
        // Tests take permissions away from these folders, and remove_all could not empty them
        // without. Restoring them here works even after a failed assertion has ended the test
        // early. For a folder the test never made, the call merely sets the ignored error.
        for (const char* folder : {"sub", "locked", "listable"}) fs::permissions(root_ / folder, fs::perms::owner_all, ignored);
        fs::remove_all(work_, ignored);
    }

    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a scan looks at its size.
    static void write(const fs::path& path, std::size_t size) { std::ofstream(path, std::ios::binary) << std::string(size, 'x'); }

    // Runs corvane-cli with `arguments`, standard output and error to files (not a terminal).
    Outcome run(std::vector<std::string> arguments) const {
        // Every run reuses these two names and truncates the files, so the text is read into the
        // outcome before the next run replaces it.
        const fs::path out = work_ / "stdout", err = work_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        Outcome outcome;
        outcome.status = spawn_and_wait(arguments, &actions);
        posix_spawn_file_actions_destroy(&actions);
        outcome.out = read_file(out);
        outcome.err = read_file(err);
        return outcome;
    }

    // Runs corvane-cli as `run` does, as an ordinary user (nobody) when the test runs as root: the
    // permission bits stop only such a user.
    Outcome run_unprivileged(std::vector<std::string> arguments) const {
        // An ordinary user is already stopped by permission bits, so the plain run will do. For
        // root, the change of user has to happen between fork and exec, which is why this path
        // does not use posix_spawn.
        if (::geteuid() != 0) return run(std::move(arguments));
        const fs::path out = work_ / "stdout", err = work_ / "stderr";
        arguments.insert(arguments.begin(), CORVANE_CLI);
        // The pointers lead into the strings of `arguments`, so they are taken after the program's
        // name has been inserted; an insertion later could move the strings. The null pointer ends
        // the list for execve.
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Opened while still root, because the user nobody could not create files in the work
            // folder. Open descriptors stay usable after the change of user.
            const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // The exit codes tell the failed step apart: 125 for the redirection, 126 for the
            // change of user, 127 for starting the program. _exit leaves without running the exit
            // handlers and flushing the buffers that the child inherited from the test.
            if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) _exit(125);
            // The groups go first and the user last, since a process that has given up root may no
            // longer change its groups. Setting the real, effective and saved ids together leaves
            // no way back to root.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
                _exit(126);
            ::execve(argv[0], argv.data(), environ);
            _exit(127);
        }
        Outcome outcome;
        int status = 0;
        // A failed fork, a failed wait and a death by signal all leave the status at -1.
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
        outcome.out = read_file(out);
        outcome.err = read_file(err);
        return outcome;
    }

    // Starts the program with the given redirections and returns its exit code, or -1 if it could
    // not be started or waited for, or was ended by a signal. The arguments are taken by value
    // because argv needs writable strings.
    static int spawn_and_wait(std::vector<std::string> arguments, const posix_spawn_file_actions_t* actions) {
        arguments.insert(arguments.begin(), CORVANE_CLI);
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawn returns the error number instead of setting errno, so success is 0. It takes
        // the path as it is, without searching PATH.
        if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    fs::path work_;
    fs::path root_;
};

// A parse error is reported together with the text, but the test goes on: the ASSERT macros can be
// used only in functions that return void.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// The keys come in the order they stand in the text, so comparing the result also checks the order
// of the output.
std::vector<std::string> keys_of(const rapidjson::Value& object) {
    std::vector<std::string> keys;
    for (const auto& member : object.GetObject()) keys.emplace_back(member.name.GetString());
    return keys;
}

std::vector<std::string> names_of(const rapidjson::Value& list) {
    std::vector<std::string> names;
    for (const auto& item : list.GetArray()) names.emplace_back(item["name"].GetString());
    return names;
}

// A final newline adds no empty line: "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(ScanCli, JsonHoldsTheFiveAnswersInOrderThenTheErrors) {
    // --top 2 cuts the lists to two rows, while the summary still covers the whole tree.
    const Outcome result = run({"scan", "--json", "--top", "2", root_.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(result.out.back(), '\n');
    const auto json = parse(result.out);
    EXPECT_EQ(keys_of(json), (std::vector<std::string>{"summary", "children", "largestFiles", "largestFolders", "extensions", "errors"}));
    EXPECT_TRUE(json["errors"].IsArray() && json["errors"].Empty());

    const auto& summary = json["summary"];
    EXPECT_EQ(summary["root"].GetString(), root_.string());
    // 3000 + 100 + 10 + 500 + 2000; the link adds nothing of its own.
    EXPECT_EQ(summary["totalLogicalBytes"].GetUint64(), 5610u);
    EXPECT_TRUE(summary["totalAllocatedBytes"].IsUint64());
    EXPECT_EQ(summary["fileCount"].GetUint64(), 5u);
    // The scanned folder counts too: tree, sub and deeper.
    EXPECT_EQ(summary["directoryCount"].GetUint64(), 3u);
    EXPECT_EQ(summary["symlinkCount"].GetUint64(), 1u);
    EXPECT_EQ(summary["errorCount"].GetUint64(), 0u);
    EXPECT_FALSE(summary["cancelled"].GetBool());

    const auto& children = json["children"];
    EXPECT_EQ(keys_of(children), (std::vector<std::string>{"items", "total", "offset", "limit"}));
    // A folder ranks by everything below it: sub has 500 + 2000 = 2500 and comes after big.bin
    // with 3000.
    EXPECT_EQ(names_of(children["items"]), (std::vector<std::string>{"big.bin", "sub"}));
    // All direct children, before the cut: big.bin, sub, notes.TXT, .hidden and link.
    EXPECT_EQ(children["total"].GetUint64(), 5u);
    EXPECT_EQ(children["offset"].GetUint64(), 0u);
    EXPECT_EQ(children["limit"].GetUint64(), 2u);

    EXPECT_EQ(names_of(json["largestFiles"]), (std::vector<std::string>{"big.bin", "b.gz"}));
    EXPECT_EQ(json["largestFiles"][1]["path"].GetString(), (root_ / "sub" / "deeper" / "b.gz").string());
    // The scanned folder would be the largest, but it is not listed. sub holds 2500 bytes and
    // deeper 2000.
    EXPECT_EQ(names_of(json["largestFolders"]), (std::vector<std::string>{"sub", "deeper"}));
    // bin has 3000 bytes and gz 2000. The two text files together reach only 600, so they fall to
    // the cut.
    ASSERT_EQ(json["extensions"].Size(), 2u);
    EXPECT_EQ(std::string(json["extensions"][0]["extension"].GetString()), "bin");
    EXPECT_EQ(std::string(json["extensions"][1]["extension"].GetString()), "gz");
}

TEST_F(ScanCli, OptionsChangeWhatIsCounted) {
    // `allocated` says whether totalAllocatedBytes holds a value; when it is not measured the key
    // is still there, as null.
    struct Case {
        std::vector<std::string> options;
        std::uint64_t files, symlinks, bytes;
        bool allocated;
    };
    // Without hidden files, .hidden drops out: four files and 5610 - 10 = 5600 bytes. With links
    // followed, big.bin counts a second time through the link: six files, no symlink and 5610 +
    // 3000 = 8610 bytes.
    const Case cases[] = {
        {{}, 5, 1, 5610, true},
        {{"--no-hidden"}, 4, 1, 5600, true},
        {{"--no-allocated"}, 5, 1, 5610, false},
        {{"--follow-symlinks"}, 6, 0, 8610, true},  // the link counts as the file it points to
        {{"--one-file-system"}, 5, 1, 5610, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments{"scan", "--json"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(root_.string());
        const Outcome result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto json = parse(result.out);
        const auto& summary = json["summary"];
        const std::string label = c.options.empty() ? "defaults" : c.options[0];
        EXPECT_EQ(summary["fileCount"].GetUint64(), c.files) << label;
        EXPECT_EQ(summary["symlinkCount"].GetUint64(), c.symlinks) << label;
        EXPECT_EQ(summary["totalLogicalBytes"].GetUint64(), c.bytes) << label;
        EXPECT_EQ(!summary["totalAllocatedBytes"].IsNull(), c.allocated) << label;
    }
}

TEST_F(ScanCli, EventsComeAsOneJsonLineEachBeforeTheResult) {
    const Outcome result = run({"scan", "--events", "--json", root_.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = lines_of(result.out);
    // started, one progress per entry below the root (8), completed, then the result object.
    ASSERT_EQ(lines.size(), 11u) << result.out;
    std::vector<std::string> types;
    // Stops one line short, because the last line is the result object and has no "type".
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) types.emplace_back(parse(lines[i])["type"].GetString());
    EXPECT_EQ(types.front(), "started");
    EXPECT_EQ(std::count(types.begin(), types.end(), "progress"), 8);
    EXPECT_EQ(types.back(), "completed");
    // Index 0 is the start event and 1 to 8 are progress, so this is the last progress line. By
    // then all eight entries are counted: five files, two folders and the link. Index 9 is the
    // completed event.
    const auto last_progress = parse(lines[8]);
    EXPECT_EQ(last_progress["entriesScanned"].GetUint64(), 8u);
    EXPECT_EQ(last_progress["bytesScanned"].GetUint64(), 5610u);
    const auto final_object = parse(lines.back());
    EXPECT_TRUE(final_object.HasMember("summary"));
    // The completed event carries a summary of its own, which must agree with the result object.
    EXPECT_EQ(final_object["summary"]["fileCount"].GetUint64(), parse(lines[9])["summary"]["fileCount"].GetUint64());
}

TEST_F(ScanCli, ReportIsReadableWithBinaryUnits) {
    const Outcome result = run({"scan", root_.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "") << "no progress line when standard error is not a terminal";
    // Sizes are divided by 1024 and rounded to one decimal: 5610 bytes are 5.48, shown as 5.5 KiB,
    // and the 2500 bytes of sub are 2.4 KiB. The share of sub is 2500 / 5610, or 44.6%. The spaces
    // are part of the check, as they keep the columns aligned.
    const std::vector<std::string> expected_parts = {
        "Size          5.5 KiB",
        "Files         5\n",
        "Folders       3\n",
        "Symlinks      1\n",
        "Errors        0\n",
        "Largest files\n     2.9 KiB  " + (root_ / "big.bin").string() + "\n",
        "Largest folders\n     2.4 KiB  " + (root_ / "sub").string() + "\n",
        "Largest extensions\n     2.9 KiB          1 file  bin\n",
        "     2.4 KiB   44.6%  sub/\n",
        "         0 B    0.0%  link ->\n",
    };
    for (const auto& expected : expected_parts) {
        EXPECT_NE(result.out.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << result.out;
    }
}

TEST_F(ScanCli, FindPrintsTheLargestMatchesInsteadOfTheReport) {
    const std::string root = root_.string();
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    // A plain word is looked for anywhere in the name, in either case, so `B` finds sub as well.
    // The paths are not searched: each of them contains "tree", and still the last row finds
    // nothing. The total counts all matches, also those that --top leaves out.
    const Case cases[] = {
        // big.bin, sub and b.gz hold a "b"; folders end with a slash as in the report
        {{"--find", "B", "--top", "2"},
         "3 entries in " + root + " matching `B`\n     2.9 KiB  " + root + "/big.bin\n     2.4 KiB  " + root +
             "/sub/\n  … and 1 more\n"},
        {{"--find=*.gz"}, "1 entry in " + root + " matching `*.gz`\n     2.0 KiB  " + root + "/sub/deeper/b.gz\n"},
        {{"--find", "link"}, "1 entry in " + root + " matching `link`\n         0 B  " + root + "/link ->\n"},
        {{"--find", "zzz"}, "0 entries in " + root + " matching `zzz`\n"},
        {{"--find", "tree"}, "0 entries in " + root + " matching `tree`\n"},  // the scanned folder is not a find
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"scan"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back(root);
        const Outcome result = run(arguments);
        EXPECT_EQ(result.status, 0) << c.arguments[0] << result.err;
        EXPECT_EQ(result.out, c.out);
    }

    // A pattern with a wildcard ignores case too, so *.TXT also finds a.txt, which comes first
    // with 500 bytes against 100.
    const Outcome json = run({"scan", "--json", "--find", "*.TXT", root});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto found = parse(json.out);
    // With --find the JSON is this object alone, without the summary and the lists of a plain
    // scan.
    EXPECT_EQ(keys_of(found), (std::vector<std::string>{"total", "items"}));
    EXPECT_EQ(found["total"].GetUint64(), 2u);
    EXPECT_EQ(names_of(found["items"]), (std::vector<std::string>{"a.txt", "notes.TXT"}));
    EXPECT_EQ(found["items"][0]["path"].GetString(), (root_ / "sub" / "a.txt").string());
}

TEST_F(ScanCli, UnreadableEntriesAreErrorsInTheResultNotFailures) {
    // Followed, a dangling link is an entry whose metadata cannot be read.
    fs::create_symlink("nowhere", root_ / "dangling");
    fs::create_symlink("nowhere", root_ / "sub" / "dangling too");
    // --follow-symlinks is what makes the two links errors; without it a link is counted as a link
    // and its target does not matter.
    const Outcome json = run({"scan", "--json", "--top", "1", "--follow-symlinks", root_.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto report = parse(json.out);
    EXPECT_EQ(report["summary"]["errorCount"].GetUint64(), 2u);
    // Every unreadable path, whatever --top says, in walk order.
    const std::string missing = "No such file or directory (os error 2)";
    ASSERT_EQ(report["errors"].Size(), 2u);
    EXPECT_EQ(report["errors"][0]["path"].GetString(), (root_ / "dangling").string());
    EXPECT_EQ(report["errors"][0]["message"].GetString(), missing);
    EXPECT_EQ(report["errors"][1]["path"].GetString(), (root_ / "sub" / "dangling too").string());

    const Outcome text = run({"scan", "--top", "1", "--follow-symlinks", root_.string()});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Errors        2\n"), std::string::npos) << text.out;
    // Unlike the JSON, the text report obeys --top 1 here: it shows one path and then the number
    // of the others.
    EXPECT_NE(text.out.find("Unreadable\n  " + (root_ / "dangling").string() + ": " + missing + "\n  … and 1 more\n"),
              std::string::npos)
        << text.out;
}

TEST_F(ScanCli, UnreadableFolderIsAnErrorInTheResultNotAFailure) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    // The folder can no longer be listed, so the scan has one error for sub itself and none for
    // the entries inside, which it never reaches.
    fs::permissions(root_ / "sub", fs::perms::none);
    const Outcome json = run({"scan", "--json", root_.string()});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(parse(json.out)["summary"]["errorCount"].GetUint64(), 1u);
    const Outcome text = run({"scan", root_.string()});
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Unreadable\n  " + (root_ / "sub").string() + ": Permission denied (os error 13)\n"),
              std::string::npos)
        << text.out;
}

TEST_F(ScanCli, ExitStatusTellsUsageErrorsFromUnreadableRoots) {
    const std::string missing = (work_ / "missing").string();
    // `err` is searched for in standard error, not compared as a whole, so a row can give just the
    // telling part. Status 1 stands for a scan that failed and 2 for a command line that was not
    // understood.
    struct Case { std::vector<std::string> arguments; int status; std::string err; };
    const Case cases[] = {
        {{"scan", missing}, 1, "corvane-cli: failed to read metadata for " + missing + ": No such file or directory (os error 2)\n"},
        {{"scan", "--json", missing}, 1, "failed to read metadata for " + missing},
        {{"scan"}, 2, "corvane-cli scan: missing the path to scan\nusage: corvane-cli scan ["},
        {{"scan", "--nope", root_.string()}, 2, "unknown option `--nope`\nusage: corvane-cli scan"},
        {{"scan", "--top", "x", root_.string()}, 2, "usage: corvane-cli scan"},
        {{"scan", root_.string(), "--top"}, 2, "usage: corvane-cli scan"},
        {{"scan", root_.string(), root_.string()}, 2, "more than one path"},
        {{}, 2, "corvane-cli: missing command\nusage: corvane-cli <command>"},
        {{"frobnicate"}, 2, "unknown command `frobnicate`"},
    };
    for (const auto& c : cases) {
        const Outcome result = run(c.arguments);
        // back() may not be called on an empty list, and one of the rows has no arguments.
        const std::string label = c.arguments.empty() ? "(nothing)" : c.arguments.back();
        EXPECT_EQ(result.status, c.status) << label;
        EXPECT_NE(result.err.find(c.err), std::string::npos) << label << ": " << result.err;
        // Failures print nothing to standard output, not even with --json, so a program reading it
        // is not handed half a result.
        EXPECT_EQ(result.out, "") << label;
    }
    // Usage text that was asked for goes to standard output with status 0; after a mistake it goes
    // to standard error with status 2.
    const Outcome help = run({"scan", "--help"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this is a "starts
    // with" check.
    EXPECT_EQ(help.out.rfind("usage: corvane-cli scan", 0), 0u);
}

// A root that cannot be read is a failure (status 1, after the report of nothing); in a root that
// can, a folder that cannot be read or searched is shown with its error, and so are its ancestors'
// "incomplete below".
TEST_F(ScanCli, ARootThatCannotBeReadFailsAndUnreadableFoldersAreMarked) {
    const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec;
    // mkdtemp makes the folder accessible to its owner only. The user nobody must be able to pass
    // through it to reach the tree.
    fs::permissions(work_, open_to_all);
    fs::create_directories(root_ / "locked");
    write(root_ / "locked" / "x", 1);
    fs::create_directories(root_ / "listable");
    write(root_ / "listable" / "y", 5);
    // Comes after the files are written, since an ordinary user could not create them in the
    // folder any more.
    fs::permissions(root_ / "locked", fs::perms::none);
    // Read without execute: the names in the folder can be listed, but the entries behind them
    // cannot be examined. The locked folder above cannot even be listed, so the two cover
    // different failures.
    fs::permissions(root_ / "listable", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string denied = "Permission denied (os error 13)";

    const Outcome locked = run_unprivileged({"scan", "--json", (root_ / "locked").string()});
    EXPECT_EQ(locked.status, 1) << locked.err;
    EXPECT_EQ(locked.err, "corvane-cli: cannot read " + (root_ / "locked").string() + ": " + denied + "\n");
    EXPECT_EQ(parse(locked.out)["summary"]["errorCount"].GetUint64(), 1u) << locked.out;
    EXPECT_EQ(run_unprivileged({"scan", (root_ / "locked").string()}).status, 1);

    // The tree now has seven direct children, so --top 20 cuts none of the rows looked up below.
    const Outcome whole = run_unprivileged({"scan", "--json", "--top", "20", root_.string()});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto report = parse(whole.out);
    std::map<std::string, std::pair<std::string, bool>> rows;  // name → errorText, incompleteBelow
    // RapidJSON asserts when a missing member is read, so incompleteBelow is looked up only where
    // it exists; a row without it counts as false. An errorText that is not a string becomes an
    // empty one.
    for (const auto& item : report["children"]["items"].GetArray())
        rows[item["name"].GetString()] = {item["errorText"].IsString() ? item["errorText"].GetString() : "",
                                          item.HasMember("incompleteBelow") && item["incompleteBelow"].GetBool()};
    EXPECT_EQ(rows["locked"], std::pair(denied, true));
    EXPECT_EQ(rows["listable"], std::pair(denied, true));
    EXPECT_EQ(rows["sub"], std::pair(std::string(), false));
    for (const char* folder : {"locked", "listable"}) fs::permissions(root_ / folder, fs::perms::owner_all);
}

TEST_F(ScanCli, AnExportReadBackGivesTheSameReport) {
    const std::string file = (work_ / "scan.json").string();
    const Outcome walked = run({"scan", "--json", "--export", file, root_.string()});
    ASSERT_EQ(walked.status, 0) << walked.err;
    const Outcome read = run({"scan", "--json", "--from", file});
    ASSERT_EQ(read.status, 0) << read.err;
    // Compared byte for byte, so the order of the lists and the allocated sizes must survive the
    // trip through the file as well.
    EXPECT_EQ(read.out, walked.out);

    // Converting a file writes the same scan again; to standard output it is all that is written.
    const Outcome converted = run({"scan", "--from", file, "--export", "-"});
    ASSERT_EQ(converted.status, 0) << converted.err;
    // The comparison starts at the first newline on both sides, so the first line of the export
    // may differ while the rest must be the same.
    EXPECT_EQ(converted.out.substr(converted.out.find('\n')), read_file(file).substr(read_file(file).find('\n')));
    const Outcome events = run({"scan", "--events", "--from", file});
    ASSERT_EQ(events.status, 0) << events.err;
    // No folder is named on this command line, so the root in the event can only come from the
    // file.
    EXPECT_EQ(lines_of(events.out).front(), R"({"type":"started","root":")" + root_.string() + R"("})");
}

TEST_F(ScanCli, ARefusedScanFileFailsWithOneLineAndLeavesNoExport) {
    const fs::path bad = work_ / "bad.json", out = work_ / "out.json";
    // The stream is a temporary and is closed at the end of the statement, so the program finds
    // the file complete.
    std::ofstream(bad) << R"([1,2,{},[{"name":"/r"},{"name":"a","asize":-1}]])";
    const Outcome result = run({"scan", "--from", bad.string(), "--export", out.string()});
    EXPECT_EQ(result.status, 1);
    // The position counts from 0 and leads to the minus sign of -1, which has 43 bytes before it.
    // The exact comparison also shows that nothing but this one line is written.
    EXPECT_EQ(result.err, "corvane-cli: " + bad.string() + ": negative size -1 in `asize` at byte 43\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(out));
    // A walk whose root cannot be read leaves no export either, nor a temporary file beside it.
    const Outcome missing = run({"scan", "--export", out.string(), (work_ / "missing").string()});
    EXPECT_EQ(missing.status, 1);
    // Counting the entries catches a leftover temporary file whatever its name is; it would make
    // five.
    EXPECT_EQ(std::distance(fs::directory_iterator(work_), fs::directory_iterator()), 4) << "tree, bad.json, stdout, stderr";
}

TEST_F(ScanCli, HelpAndVersionAnswerOnStandardOutput) {
    struct Case { std::vector<std::string> arguments; std::string starts; };
    // Only the beginning is compared, because a help text goes on after its first line.
    const Case cases[] = {
        {{"--version"}, "corvane-cli " CORVANE_VERSION "\n"},
        {{"--help"}, "usage: corvane-cli <command> [options]\n"},
        {{"-h"}, "usage: corvane-cli <command> [options]\n"},
        {{"help"}, "usage: corvane-cli <command> [options]\n"},
        {{"serve", "--help"}, "usage: corvane-cli serve [--snapshot-every MS]\n"},
    };
    for (const auto& c : cases) {
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << c.arguments.back();
        EXPECT_EQ(result.out.substr(0, c.starts.size()), c.starts) << c.arguments.back();
        EXPECT_EQ(result.err, "") << c.arguments.back();
    }
    // The loop would let extra text after the version pass, so here the output is compared whole.
    EXPECT_EQ(run({"--version"}).out, "corvane-cli " CORVANE_VERSION "\n");
}

TEST_F(ScanCli, ProgressLineAppearsOnATerminalOnly) {
    // A pseudo-terminal gives the program a standard error that it recognises as a terminal.
    // O_NOCTTY keeps it from becoming the test's controlling terminal. The access and the lock
    // have to be settled by grantpt and unlockpt before the other side can be opened.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    // ptsname returns a static buffer that a later call overwrites, so its text is copied at once.
    const std::string secondary = ::ptsname(terminal);
    const fs::path out = work_ / "stdout";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Only standard error is the terminal. Standard output stays a file, which keeps the JSON
    // apart from the progress line.
    posix_spawn_file_actions_addopen(&actions, 2, secondary.c_str(), O_RDWR | O_NOCTTY, 0);
    const int status = spawn_and_wait({"scan", "--json", root_.string()}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(status, 0);

    // Everything the child wrote is waiting on the terminal's side; read it without blocking.
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    std::string shown;
    char chunk[4096];
    // An empty terminal read without blocking gives -1, and so does one whose other side is
    // closed, so the loop ends in either case.
    for (ssize_t n; (n = ::read(terminal, chunk, sizeof chunk)) > 0;) shown.append(chunk, static_cast<std::size_t>(n));
    ::close(terminal);
    EXPECT_NE(shown.find("Scanning: "), std::string::npos) << shown;
    // The four characters are a carriage return and the three of the escape sequence that clears
    // from the cursor to the end of the line.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << "the line is erased at the end";
    EXPECT_EQ(parse(read_file(out))["summary"]["fileCount"].GetUint64(), 5u) << "the result still goes to standard output";
}

}  // namespace
