/*
 * Tests the path from compressed bytes to served reply. The Brotli and MIME helpers are checked on
 * their own first, then serve_asset against a small table built in a fixture, and last the table
 * really compiled into the executable. The fixture's table has one entry that cannot be decoded,
 * which makes the error reply reachable.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "desktop/shell/assets/assets.hpp"
#include "desktop/shell/assets/brotli.hpp"
#include "desktop/shell/assets/mime.hpp"
#include "desktop/shell/assets/page_assets.hpp"

namespace corvane::shell {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Brotli, RoundTripsTextBinaryAndEmpty) {
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::uint8_t> noise(300'000);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    std::string repetitive;
    // Each line is 29 characters plus the digits of its number, 668,890 bytes in all, so the ratio
    // check at the end demands a result below 66,889 bytes.
    for (int i = 0; i < 20'000; ++i) {
        repetitive += "<div class=\"file-row\">" + std::to_string(i) + "</div>\n";
    }
    // Empty input matters because its size hint is 0 as well, and noise because it hardly
    // compresses.
    const std::vector<std::vector<std::uint8_t>> inputs{{}, bytes_of("x"), bytes_of(repetitive), noise};
    for (const auto& input : inputs) {
        auto compressed = brotli_compress(input);
        // Without the size hint the decoder has to grow its buffer.
        for (std::size_t hint : {input.size(), std::size_t{0}}) {
            auto back = brotli_decompress(compressed, hint);
            ASSERT_TRUE(back.has_value()) << back.error();
            EXPECT_EQ(*back, std::string(input.begin(), input.end()));
        }
    }
    EXPECT_LT(brotli_compress(bytes_of(repetitive)).size(), repetitive.size() / 10);
}

// Stopping early, failing to decode and leaving bytes over are separate ways to go wrong; each
// must give an error, not partial text.
TEST(Brotli, RejectsTruncatedCorruptAndTrailingInput) {
    auto compressed = brotli_compress(bytes_of(std::string(5000, 'a') + "tail"));
    auto truncated = std::span(compressed).first(compressed.size() / 2);
    EXPECT_FALSE(brotli_decompress(truncated).has_value());

    std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
    EXPECT_FALSE(brotli_decompress(garbage).has_value());

    // The stream itself is intact here, so only the one extra byte can cause the rejection.
    auto trailing = compressed;
    trailing.push_back(0);
    EXPECT_FALSE(brotli_decompress(trailing).has_value());
}

TEST(Mime, TypesByExtension) {
    // The less obvious cases: ".CSS" matches regardless of case, "index.js.map" goes by its last
    // extension, and the dot in "/assets.d/" belongs to a folder. A missing or unknown extension
    // gives the generic binary type.
    const std::array<std::pair<std::string_view, std::string_view>, 9> cases{{
        {"/index.html", "text/html; charset=utf-8"},
        {"/assets/index-4f2a9c.js", "text/javascript; charset=utf-8"},
        {"/assets/index-77aa01.CSS", "text/css; charset=utf-8"},
        {"/assets/logo.svg", "image/svg+xml"},
        {"/favicon.png", "image/png"},
        {"/assets/font.woff2", "font/woff2"},
        {"/assets/index.js.map", "application/json"},
        {"/LICENSE", "application/octet-stream"},
        {"/assets.d/archive.xyz", "application/octet-stream"},
    }};
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(mime_type_for(path), type) << path;
    }
}

// Builds a three-entry table whose spans point into the fixture's own vectors, so those must not
// be resized or reassigned while a test uses the table.
class ServeAsset : public ::testing::Test {
protected:
    ServeAsset()
        : html_(brotli_compress(bytes_of(kHtml))),
          script_(brotli_compress(bytes_of(kScript))),
          table_{{
              {"/index.html", "text/html; charset=utf-8", html_, kHtml.size()},
              {"/assets/index-1a2b.js", "text/javascript; charset=utf-8", script_, kScript.size()},
              {"/assets/broken.css", "text/css; charset=utf-8", garbage_, 100},
          }} {}

    static constexpr std::string_view kHtml = "<!doctype html><title>Corvane</title>";
    static constexpr std::string_view kScript = "console.log('page');";
    std::vector<std::uint8_t> html_, script_;
    std::vector<std::uint8_t> garbage_{1, 2, 3};
    // Has to stay declared after the vectors: members are initialised in declaration order, and
    // the table takes spans of their contents.
    std::array<Asset, 3> table_;
};

TEST_F(ServeAsset, AnswersStoredFilesWithTheirTypes) {
    struct Case {
        std::string_view request;
        std::string_view body;
        std::string_view type;
    };
    // The first four requests all lead to the entry document, by its name, by "/", by an empty
    // path and with a query and fragment to strip.
    const std::array<Case, 5> cases{{
        {"/index.html", kHtml, "text/html; charset=utf-8"},
        {"/", kHtml, "text/html; charset=utf-8"},
        {"", kHtml, "text/html; charset=utf-8"},
        {"/index.html?reload=1#top", kHtml, "text/html; charset=utf-8"},
        {"/assets/index-1a2b.js", kScript, "text/javascript; charset=utf-8"},
    }};
    for (const auto& c : cases) {
        auto reply = serve_asset(table_, c.request);
        EXPECT_EQ(reply.status, 200) << c.request;
        EXPECT_EQ(reply.body, c.body) << c.request;
        EXPECT_EQ(reply.mime_type, c.type) << c.request;
    }
}

// Matching is exact, so a different case, a trailing slash, a doubled slash or an added ".map" is
// enough to miss.
TEST_F(ServeAsset, AnswersNotFoundForAnythingElse) {
    // Paths that exist on disk, escape attempts and near misses are all just unknown names.
    for (std::string_view request : {"/missing.js", "/assets/", "/assets", "/../../etc/passwd", "/etc/passwd",
                                     "/INDEX.HTML", "/index.html/", "//index.html", "/assets/index-1a2b.js.map"}) {
        auto reply = serve_asset(table_, request);
        EXPECT_EQ(reply.status, 404) << request;
        EXPECT_EQ(reply.mime_type, "text/plain; charset=utf-8");
    }
}

// The path is in the table, so this must be a 500 and not a 404, and the body has to name the
// asset that failed.
TEST_F(ServeAsset, ReportsAStoredAssetThatCannotBeDecompressed) {
    auto reply = serve_asset(table_, "/assets/broken.css");
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("/assets/broken.css"), std::string::npos);
}

TEST(PageAssets, EmbeddedTableHoldsTheEntryDocumentAndEveryFileDecompresses) {
    auto table = page_assets();
    ASSERT_NE(find_asset(table, "/index.html"), nullptr);
    for (const auto& asset : table) {
        EXPECT_EQ(asset.path.front(), '/');
        // The type stored in the generated table must agree with what mime_type_for gives now, so
        // a change to the mapping needs the table generated again.
        EXPECT_EQ(asset.mime_type, mime_type_for(asset.path)) << asset.path;
        auto body = brotli_decompress(asset.compressed, asset.size);
        ASSERT_TRUE(body.has_value()) << asset.path;
        EXPECT_EQ(body->size(), asset.size) << asset.path;
    }
    // The entry document refers to a script under /assets/ that the table holds.
    auto index = serve_asset(table, "/index.html").body;
    // Takes the first "/assets/" reference up to its closing quote and looks that path up. This
    // catches a document and a table that come from different page builds, where the hashed file
    // names would no longer match.
    auto at = index.find("/assets/");
    ASSERT_NE(at, std::string::npos);
    auto end = index.find('"', at);
    EXPECT_NE(find_asset(table, index.substr(at, end - at)), nullptr) << index.substr(at, end - at);
}

}  // namespace
}  // namespace corvane::shell
