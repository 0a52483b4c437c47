// Compressed scan files: a tree written through zstd reads back the same, and a damaged, cut
// short or foreign compressed file is refused with one line, never read as a tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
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

// Gives each test a folder of its own under the system's temporary directory and removes it with
// its contents afterwards. The test's name is part of the folder's name, which keeps the tests of
// this fixture out of each other's files.
class CompressedScanFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("corvane-zst-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // With an error_code remove_all reports a failure instead of throwing, so a failed cleanup
        // does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Writes the tree compressed to `name` in the test's folder.
    fs::path write(const ScanTree& tree, const std::string& name) {
        const fs::path path = folder_ / name;
        auto file = ReplacingFile::create(path);
        // EXPECT rather than ASSERT: the ASSERT macros return without a value, which does not
        // compile in a function that returns a path.
        EXPECT_TRUE(file.has_value());
        auto sink = CompressingSink::create(*file);
        EXPECT_TRUE(sink.has_value());
        EXPECT_TRUE(write_scan_file(tree, *sink));
        // finish() has to come before commit(): it still sends the end of the frame to the file,
        // and commit() closes the file and renames it into place. The sink writes through a
        // reference to the file, so the file is declared first and outlives it.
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

// Many similar entries, so that compression has something to gain, and one name with quotes and a
// newline, which JSON text can only hold escaped.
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
    // The bound leaves about 13 bytes for each of the 3000 entries.
    EXPECT_LT(fs::file_size(path), 40'000u) << "3000 entries compress well";
    auto back = read_scan_file_at(path);
    ASSERT_TRUE(back.has_value()) << back.error();
    // Comparing the summaries as JSON text covers all the fields written there in one check;
    // size() then compares the trees' sizes.
    EXPECT_EQ(json::to_json(back->summary()), json::to_json(tree.summary()));
    EXPECT_EQ(back->size(), tree.size());
}

// A few kilobytes that decompress to 100 MiB (a valid scan file padded with blanks) are refused
// with one line once past the bound, instead of being read to the end.
TEST_F(CompressedScanFile, AFileThatDecompressesFarPastItsSizeIsRefused) {
    if (!scan_file_compression_available()) GTEST_SKIP() << "this build has no zstd";
    // Keeps the uncompressed scan file in memory, so that it can be taken apart and padded below.
    struct Text final : ByteSink {
        std::string bytes;
        bool write(std::string_view more) override {
            bytes += more;
            return true;
        }
    } text;
    ASSERT_TRUE(write_scan_file(sample(), text));
    const fs::path path = folder_ / "bomb.json.zst";
    {
        auto file = ReplacingFile::create(path);
        ASSERT_TRUE(file.has_value());
        auto sink = CompressingSink::create(*file, 19);
        ASSERT_TRUE(sink.has_value());
        // The blanks go between the first byte and the rest. JSON allows whitespace between
        // tokens, so the text stays valid and its decompressed size is the only reason left to
        // refuse it.
        ASSERT_TRUE(sink->write(std::string_view(text.bytes).substr(0, 1)));
        const std::string blanks(std::size_t{1} << 20, ' ');
        for (int mib = 0; mib < 100; ++mib) ASSERT_TRUE(sink->write(blanks));
        ASSERT_TRUE(sink->write(std::string_view(text.bytes).substr(1)));
        ASSERT_TRUE(sink->finish());
        ASSERT_TRUE(file->commit().has_value());
    }
    // Under 100'000 bytes the ratio of 200 allows less than 20 MB, so the limit is the 64 MiB
    // floor however much memory the machine has. The 100 MiB of blanks goes past it, and the
    // message checked below can name 64 MiB exactly.
    ASSERT_LT(fs::file_size(path), 100'000u);
    const auto read = read_scan_file_at(path);
    ASSERT_FALSE(read.has_value()) << "a tree of " << read->size() << " nodes";
    EXPECT_NE(read.error().find("bomb.json.zst: decompresses to more than 64 MiB"), std::string::npos) << read.error();
    EXPECT_EQ(read.error().find('\n'), std::string::npos);
}

TEST(DecompressedLimit, GrowsWithTheFileWithinTheMemory) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    constexpr std::uint64_t gib = mib << 10;
    struct Case { std::uint64_t compressed; std::optional<std::uint64_t> available; std::uint64_t limit; };
    // In the third row 200 times 100 MiB is 20'000 MiB, more than the 8192 MiB that half of 16 GiB
    // allows, so memory decides. In the fourth, 2000 MiB is below that half, so the ratio decides.
    const Case cases[] = {
        {0, std::nullopt, 64 * mib},               // the floor whatever the size
        {100'000, 16 * gib, 64 * mib},             // 20 MB by the ratio: the floor
        {100 * mib, 16 * gib, 8 * gib},            // half the available memory is less than 200 times
        {10 * mib, 16 * gib, 2000 * mib},          // 200 times the file
        {10 * mib, std::nullopt, 2000 * mib},      // the memory unknown: by the ratio alone
        {10 * mib, 32 * mib, 64 * mib},            // little memory: never below the floor
        {std::uint64_t{1} << 62, std::nullopt, std::numeric_limits<std::uint64_t>::max()},  // no overflow
    };
    for (const Case& c : cases) EXPECT_EQ(decompressed_limit(c.compressed, c.available), c.limit) << c.compressed;
}

TEST_F(CompressedScanFile, BadFilesAreRefusedWithOneLine) {
    if (!scan_file_compression_available()) GTEST_SKIP() << "this build has no zstd";
    const std::string whole = bytes_of(write(sample(), "good.json.zst"));
    std::string flipped = whole;
    // XOR with a nonzero value changes the byte whatever it was, and the length stays the same, so
    // this case differs from the truncated ones.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Without its last byte the file loses only part of the checksum that ends the frame: the
    // content is all there, yet the file must still be refused.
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
        // Ends the test if a tree came back, since error() below may only be called on an expected
        // that holds no value.
        ASSERT_FALSE(tree.has_value()) << c.name;
        EXPECT_EQ(tree.error().find('\n'), std::string::npos) << c.name << ": " << tree.error();
        EXPECT_NE(tree.error().find(path.filename().string()), std::string::npos) << c.name << ": " << tree.error();
    }
}

// Has no skip, because reading an uncompressed name does not depend on zstd and must work in both
// builds.
TEST_F(CompressedScanFile, UncompressedNamesAreReadAsTheyAre) {
    const fs::path path = folder_ / "plain.json";
    put(path, "[1,2,{},[{\"name\":\"/x\"},{\"name\":\"a\",\"asize\":3}]]");
    auto tree = read_scan_file_at(path);
    ASSERT_TRUE(tree.has_value()) << tree.error();
    EXPECT_EQ(tree->summary().total_logical_bytes, 3u);
}

}  // namespace
}  // namespace corvane
