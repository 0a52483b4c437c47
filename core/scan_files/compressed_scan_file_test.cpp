// Compressed scan files: a tree written through zstd reads back the same, and a damaged, cut
// short or foreign compressed file is refused with one line, never read as a tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/records/records_json.hpp"
#include "core/scan_files/compressed_scan_file.hpp"
#include "core/scan_files/scan_file_writer.hpp"
#include "core/testing/scan_fixture.hpp"
#include "core/testing/tree_builder.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::dir;
using testing::file;

class CompressedScanFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("corvane-zst-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Writes the tree compressed to `name` in the test's folder.
    fs::path write(const ScanTree& tree, const std::string& name) {
        const fs::path path = folder_ / name;
        auto file = ReplacingFile::create(path);
        EXPECT_TRUE(file.has_value());
        auto sink = CompressingSink::create(*file);
        EXPECT_TRUE(sink.has_value());
        EXPECT_TRUE(write_scan_file(tree, *sink));
        EXPECT_TRUE(sink->finish());
        EXPECT_TRUE(file->commit().has_value());
        return path;
    }

    static std::string bytes_of(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void put(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    fs::path folder_;
};

ScanTree sample() {
    std::vector<testing::Entry> many;
    for (int i = 0; i < 3000; ++i) many.push_back(file("f" + std::to_string(i) + ".txt", 1000 + i, 4096));
    return testing::build_tree(dir("", {dir("many", std::move(many)), file("odd \"name\"\n", 5)}), "/scan/root");
}

TEST_F(CompressedScanFile, ReadsBackTheTreeItWrote) {
    if (!scan_file_compression_available()) GTEST_SKIP() << "this build has no zstd";
    const ScanTree tree = sample();
    const fs::path path = write(tree, "scan.json.zst");
    EXPECT_TRUE(is_compressed_scan_file(path));
    EXPECT_LT(fs::file_size(path), 40'000u) << "3000 entries compress well";
    auto back = read_scan_file_at(path);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(json::to_json(back->summary()), json::to_json(tree.summary()));
    EXPECT_EQ(back->size(), tree.size());
}

TEST_F(CompressedScanFile, BadFilesAreRefusedWithOneLine) {
    if (!scan_file_compression_available()) GTEST_SKIP() << "this build has no zstd";
    const std::string whole = bytes_of(write(sample(), "good.json.zst"));
    std::string flipped = whole;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"last byte gone", whole.substr(0, whole.size() - 1)},
        {"damaged", flipped},
        {"foreign", "this is not zstd at all, just some text"},
        {"plain json named .zst", "[1,2,{},[{\"name\":\"/x\"}]]"},
    };
    for (const Case& c : cases) {
        const fs::path path = folder_ / (std::string(c.name) + ".json.zst");
        put(path, c.bytes);
        auto tree = read_scan_file_at(path);
        ASSERT_FALSE(tree.has_value()) << c.name;
        EXPECT_EQ(tree.error().find('\n'), std::string::npos) << c.name << ": " << tree.error();
        EXPECT_NE(tree.error().find(path.filename().string()), std::string::npos) << c.name << ": " << tree.error();
    }
}

TEST_F(CompressedScanFile, UncompressedNamesAreReadAsTheyAre) {
    const fs::path path = folder_ / "plain.json";
    put(path, "[1,2,{},[{\"name\":\"/x\"},{\"name\":\"a\",\"asize\":3}]]");
    auto tree = read_scan_file_at(path);
    ASSERT_TRUE(tree.has_value()) << tree.error();
    EXPECT_EQ(tree->summary().total_logical_bytes, 3u);
}

}  // namespace
}  // namespace corvane
