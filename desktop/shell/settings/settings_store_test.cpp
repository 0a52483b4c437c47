/*
 * Runs the settings stores against real files in a temporary folder, mostly through the same JSON
 * text calls the page makes. The fixture makes a fresh root for each test and removes it
 * afterwards, so tests share no files. A test builds a second SettingsStores when it wants to see
 * what reached the disk, because the first one answers from memory. Contents are compared as exact
 * text, which also pins the key order, the indentation and the final newline.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "desktop/shell/settings/settings_store.hpp"

namespace corvane::shell {
namespace {

namespace fs = std::filesystem;

// Gives an empty string for an empty file and also for a missing one, so a test that must tell
// them apart has to check that the file exists.
std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsStoreTest : public ::testing::Test {
protected:
    // The settings folder itself is only named here, not created, so a save has to create it
    // unless write_file did so before.
    SettingsStoreTest() {
        // mkdtemp writes the chosen name over the X characters, so it needs a string it may
        // change.
        std::string pattern = (fs::temp_directory_path() / "corvane-store-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        directory_ = root_ / "dev.corvane.Corvane";
    }
    ~SettingsStoreTest() override { fs::remove_all(root_); }

    // For calls that must succeed: an error is reported with its text and the test goes on with an
    // empty answer. Tests that expect an error call stores.run directly.
    std::string run(SettingsStores& stores, std::string_view operation, std::string_view args) {
        auto answer = stores.run(operation, args);
        EXPECT_TRUE(answer.has_value()) << operation << " " << args << ": " << answer.error();
        return answer.value_or("");
    }
    // Puts text in the file behind the stores' back, replacing what was there, as another program
    // or an earlier run would.
    void write_file(std::string_view text) {
        fs::create_directories(directory_);
        std::ofstream(directory_ / "settings.json") << text;
    }

    fs::path root_;
    fs::path directory_;
};

// Starts without a file or folder, so load must answer an empty store and save must create both.
// The inner block ends the first set of stores, which leaves the file as the only source for the
// second.
TEST_F(SettingsStoreTest, SavedValuesAreReadBackByTheNextOpenInOrder) {
    {
        SettingsStores stores(directory_);
        EXPECT_EQ(run(stores, "store_load", R"({"path":"settings.json"})"), "null");
        EXPECT_EQ(run(stores, "store_get", R"({"path":"settings.json","key":"roots"})"), "null");
        run(stores, "store_set",
            R"({"path":"settings.json","key":"roots","value":{"recentRoots":["/b","/a"],"favoriteRoots":[]}})");
        run(stores, "store_set", R"({"path":"settings.json","key":"other","value":3})");
        EXPECT_FALSE(fs::exists(directory_ / "settings.json")) << "nothing is written before a save";
        run(stores, "store_save", R"({"path":"settings.json"})");
    }
    SettingsStores reopened(directory_);
    EXPECT_EQ(run(reopened, "store_load", R"({"path":"settings.json"})"), "null");
    EXPECT_EQ(run(reopened, "store_get", R"({"path":"settings.json","key":"roots"})"),
              R"({"recentRoots":["/b","/a"],"favoriteRoots":[]})");
    EXPECT_EQ(run(reopened, "store_get", R"({"path":"settings.json","key":"other"})"), "3");
    // The keys come back in the order they were set, and a key set again keeps its place.
    run(reopened, "store_set", R"({"path":"settings.json","key":"roots","value":1})");
    run(reopened, "store_save", R"({"path":"settings.json"})");
    // Setting roots again, after other, must change its value in place: roots still comes first.
    EXPECT_EQ(read_text(directory_ / "settings.json"), "{\n  \"roots\": 1,\n  \"other\": 3\n}\n");
}

// The new value replaces the old one whole and is not merged with it: favoriteRoots, present in
// the old file, is gone from the saved text.
TEST_F(SettingsStoreTest, SaveReplacesTheFileAtomicallyWithOneJsonObject) {
    write_file(R"({"roots":{"recentRoots":["/old"],"favoriteRoots":[]}})");
    SettingsStores stores(directory_);
    run(stores, "store_load", R"({"path":"settings.json"})");
    run(stores, "store_set", R"({"path":"settings.json","key":"roots","value":{"recentRoots":["/new"]}})");
    run(stores, "store_save", R"({"path":"settings.json"})");
    // Only the settings file is left in the folder: the temporary file was renamed over it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
    EXPECT_EQ(read_text(directory_ / "settings.json"),
              "{\n  \"roots\": {\n    \"recentRoots\": [\n      \"/new\"\n    ]\n  }\n}\n");
}

// Every operation is tried on each damaged text, and the file must hold the same bytes at the end.
// The set and the save matter most here, since a store that took the damage for an empty file
// would write over it.
TEST_F(SettingsStoreTest, ADamagedFileAnswersAnErrorAndIsNeverReplaced) {
    // Nested far past the limit: reported like any damage, without exhausting the stack.
    const std::string deep = "{\"roots\":" + std::string(300'000, '[') + std::string(300'000, ']') + "}";
    // The texts fail in different ways: one is cut off, two are valid JSON but no object, one is
    // empty, one has a second value after the object, and the last nests too deep.
    for (std::string_view damaged :
         std::initializer_list<std::string_view>{"{\"roots\": [", "[1,2]", "\"text\"", "", "{} {}", deep}) {
        write_file(damaged);
        // New stores for each text, so no state from the round before can answer instead of the
        // file.
        SettingsStores stores(directory_);
        for (auto [operation, args] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
                 {"store_load", R"({"path":"settings.json"})"},
                 {"store_get", R"({"path":"settings.json","key":"roots"})"},
                 {"store_set", R"({"path":"settings.json","key":"roots","value":1})"},
                 {"store_save", R"({"path":"settings.json"})"},
             }) {
            auto answer = stores.run(operation, args);
            ASSERT_FALSE(answer.has_value()) << damaged.substr(0, 40) << " " << operation;
            EXPECT_NE(answer.error().find("is damaged"), std::string::npos) << answer.error();
        }
        // Compared with == inside EXPECT_TRUE so that a failure does not print the deep text of
        // over 600,000 characters.
        EXPECT_TRUE(read_text(directory_ / "settings.json") == damaged) << damaged.substr(0, 40);
    }
}

// Checks the depth limit at both places that enforce it: the parser of the page's arguments, and
// set() for a value that did not come through that parser.
TEST_F(SettingsStoreTest, KeepsOnlyValuesItCanReadBack) {
    // nested(2) gives "[[]]", so the count is the number of array levels.
    const auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    SettingsStores stores(directory_);
    run(stores, "store_load", R"({"path":"settings.json"})");
    // Arguments nested past the limit are refused as they are read.
    auto deep_args = stores.run("store_set", R"({"path":"settings.json","key":"roots","value":)" + nested(300'000) + "}");
    ASSERT_FALSE(deep_args.has_value());
    EXPECT_EQ(deep_args.error(), "store_set needs an argument object");

    // A value given to the store directly: one inside the file's object up to the limit is kept.
    SettingsStore store(directory_ / "settings.json");
    // The refused depths come first and 127 last, so the value saved below is the one that was
    // kept. 128 is the first depth too many, as the store's own object adds a level.
    for (const auto& [levels, kept] : std::initializer_list<std::pair<std::size_t, bool>>{
             {1'000'000, false}, {128, false}, {127, true}}) {
        rapidjson::Document value;
        const auto text = nested(levels);
        // The iterative parser keeps its state on the heap; the default one recurses for each
        // level and could exhaust the stack at a million.
        value.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
        auto set = store.set("roots", value);
        EXPECT_EQ(set ? "kept" : set.error(), kept ? "kept" : "the value of roots nests deeper than 127 levels") << levels;
    }
    ASSERT_TRUE(store.save());
    // Read back without calling load(), so get() has to read the file itself. It answers compact
    // text, which is why the result equals the input although the file is indented.
    SettingsStore reopened(directory_ / "settings.json");
    EXPECT_EQ(reopened.get("roots"), nested(127));
}

// Follows the unsaved state through a full turn: the set marks the store changed, so the second
// load returns without reading; the save clears the mark, so the last load takes 3 from the file.
TEST_F(SettingsStoreTest, LoadingAgainKeepsChangesNotSavedYet) {
    write_file(R"({"roots":1})");
    SettingsStores stores(directory_);
    run(stores, "store_load", R"({"path":"settings.json"})");
    run(stores, "store_set", R"({"path":"settings.json","key":"roots","value":2})");
    // A second open while a save is still coming must not throw the new value away.
    run(stores, "store_load", R"({"path":"settings.json"})");
    EXPECT_EQ(run(stores, "store_get", R"({"path":"settings.json","key":"roots"})"), "2");
    // Once saved, a load reads what the file holds.
    run(stores, "store_save", R"({"path":"settings.json"})");
    write_file(R"({"roots":3})");
    run(stores, "store_load", R"({"path":"settings.json"})");
    EXPECT_EQ(run(stores, "store_get", R"({"path":"settings.json","key":"roots"})"), "3");
}

// Each row must be refused with exactly the given text, since that text is what the page's call is
// rejected with.
TEST_F(SettingsStoreTest, RefusesBadArgumentsWithReadableTexts) {
    SettingsStores stores(directory_);
    struct Case {
        std::string_view operation, args, error;
    };
    // "[]" parses but is no object, and "not json" does not parse; both get the same answer. The
    // rows with unknown names carry a valid path, because the path is checked before the name.
    for (const auto& c : std::initializer_list<Case>{
             {"store_load", "{}", "a store operation needs a string \"path\""},
             {"store_load", R"({"path":"../settings.json"})", "store path ../settings.json is not a plain file name"},
             {"store_load", R"({"path":"/etc/passwd"})", "store path /etc/passwd is not a plain file name"},
             {"store_load", R"({"path":".."})", "store path .. is not a plain file name"},
             {"store_get", R"({"path":"settings.json"})", "store_get needs a string \"key\""},
             {"store_set", R"({"path":"settings.json","key":"roots"})", "store_set needs a \"value\""},
             {"store_get", "[]", "store_get needs an argument object"},
             {"store_get", "not json", "store_get needs an argument object"},
             // Only load, get, set and save are served.
             {"store_has", R"({"path":"settings.json","key":"roots"})", "unknown store operation store_has"},
             {"store_delete", R"({"path":"settings.json","key":"roots"})", "unknown store operation store_delete"},
             {"store_keys", R"({"path":"settings.json"})", "unknown store operation store_keys"},
             {"store_values", R"({"path":"settings.json"})", "unknown store operation store_values"},
             {"store_entries", R"({"path":"settings.json"})", "unknown store operation store_entries"},
             {"store_length", R"({"path":"settings.json"})", "unknown store operation store_length"},
             {"store_clear", R"({"path":"settings.json"})", "unknown store operation store_clear"},
             {"store_reset", R"({"path":"settings.json"})", "unknown store operation store_reset"},
             {"store_reload", R"({"path":"settings.json"})", "unknown store operation store_reload"},
         }) {
        auto answer = stores.run(c.operation, c.args);
        ASSERT_FALSE(answer.has_value()) << c.args;
        EXPECT_EQ(answer.error(), c.error);
    }
    // This is where "../settings.json" would lead from the settings folder.
    EXPECT_FALSE(fs::exists(root_ / "settings.json"));
}

}  // namespace
}  // namespace corvane::shell
