/*
 * Checks the JSON readers against tables of input and exact error text, the writers against exact
 * output, and the wording of engine errors. Reader tests send each row through parse and a read
 * function, then reduce the result to one string with outcome, so success and failure share a
 * comparison. Expected strings are compared in full, so a change in key order, number format or
 * message wording shows up here.
 */
#include "core/records/records_json.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

// Uses EXPECT because ASSERT returns without a value and so cannot be used in a function that
// returns one. The input is added to the failure message to show which text was malformed.
rapidjson::Document parse(std::string_view text) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// Gives "ok" or the error text, so that a table needs just one column for both.
template <class T>
std::string outcome(const std::expected<T, std::string>& result) {
    return result ? std::string("ok") : result.error();
}

// One row of the table. expected is compared only when reading succeeds, so rows that expect an
// error leave it at its default.
struct OptionsCase {
    std::string_view json;
    std::string_view outcome;  // "ok" or the error text
    ScanOptions expected{};
};

// The expected options are given by position, in the declared order of ScanOptions; values left
// out keep their defaults, which is how rows without the later keys check those defaults. Several
// error rows hold more than one fault and so pin which is reported first: the row with
// includeHidden twice also lacks three required keys, yet the duplicate is expected.
TEST(ReadScanOptions, ObjectArrayAndErrors) {
    const OptionsCase cases[] = {
        {R"({"includeHidden":false,"stayOnFilesystem":true,"followSymlinks":true,"computeAllocated":false})", "ok",
         {false, true, true, false}},
        {R"([true,false,true,false])", "ok", {true, false, true, false}},
        {R"({"computeAllocated":true,"followSymlinks":false,"stayOnFilesystem":false,"includeHidden":true,"extra":[1]})",
         "ok", {true, false, false, true}},
        {R"({"includeHidden":true,"followSymlinks":false,"computeAllocated":true})", "missing field `stayOnFilesystem`"},
        {R"({"stayOnFilesystem":true,"computeAllocated":true})", "missing field `includeHidden`"},
        {R"({"includeHidden":true,"includeHidden":false})", "duplicate field `includeHidden`"},
        {R"({"includeHidden":5})", "invalid type: integer `5`, expected a boolean"},
        {R"({"includeHidden":-2})", "invalid type: integer `-2`, expected a boolean"},
        {R"({"includeHidden":1.5})", "invalid type: floating point `1.5`, expected a boolean"},
        {R"({"includeHidden":"yes"})", "invalid type: string \"yes\", expected a boolean"},
        {R"({"includeHidden":null})", "invalid type: null, expected a boolean"},
        {R"({"includeHidden":{}})", "invalid type: map, expected a boolean"},
        {R"([true])", "invalid length 1, expected struct ScanOptions with 4 elements"},
        {R"([])", "invalid length 0, expected struct ScanOptions with 4 elements"},
        {R"([true,true,true,true,true])", "invalid length 5, expected fewer elements in array"},
        {R"([true,2,true,true])", "invalid type: integer `2`, expected a boolean"},
        {R"({"includeHidden":true,"stayOnFilesystem":true,"followSymlinks":false,"computeAllocated":true,)"
         R"("countLinksOnce":true,"enterNetworkFilesystems":true,"exclusions":["node_modules","/srv/x"]})",
         "ok", {true, true, false, true, true, true, {"node_modules", "/srv/x"}}},
        {R"({"includeHidden":true,"stayOnFilesystem":true,"followSymlinks":false,"computeAllocated":true,)"
         R"("exclusions":[]})", "ok", {true, true, false, true}},
        {R"({"includeHidden":true,"stayOnFilesystem":true,"followSymlinks":false,"computeAllocated":true,)"
         R"("countLinksOnce":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"includeHidden":true,"stayOnFilesystem":true,"followSymlinks":false,"computeAllocated":true,)"
         R"("exclusions":"*.iso"})", "invalid type: string \"*.iso\", expected a sequence of strings"},
        {R"({"includeHidden":true,"stayOnFilesystem":true,"followSymlinks":false,"computeAllocated":true,)"
         R"("exclusions":["a",null]})", "invalid type: null, expected a string"},
        {R"("options")", "invalid type: string \"options\", expected struct ScanOptions"},
        {R"(7)", "invalid type: integer `7`, expected struct ScanOptions"},
    };
    for (const auto& c : cases) {
        auto result = json::read_scan_options(parse(c.json));
        EXPECT_EQ(outcome(result), c.outcome) << c.json;
        // The guard is needed: dereferencing a result that holds an error is undefined behaviour.
        if (result) { EXPECT_EQ(*result, c.expected) << c.json; }
    }
}

struct SortCase {
    std::string_view json;
    std::string_view outcome;
    SortSpec expected{};
};

// Covers both forms of the variant list: four sort keys give "one of ...", two directions give
// "`asc` or `desc`". The row with direction first and an extra x shows that key order and unknown
// keys do not matter.
TEST(ReadSortSpec, ObjectArrayAndErrors) {
    const SortCase cases[] = {
        {R"({"by":"kind","direction":"asc"})", "ok", {SortKey::kind, SortDirection::asc}},
        {R"(["kind","asc"])", "ok", {SortKey::kind, SortDirection::asc}},
        {R"({"direction":"desc","by":"allocatedBytes","x":0})", "ok", {SortKey::allocated_bytes, SortDirection::desc}},
        {R"(["name","desc"])", "ok", {SortKey::name, SortDirection::desc}},
        {R"({"by":"logicalBytes","direction":"desc"})", "ok", {SortKey::logical_bytes, SortDirection::desc}},
        {R"({"by":"size","direction":"asc"})",
         "unknown variant `size`, expected one of `name`, `logicalBytes`, `allocatedBytes`, `kind`"},
        {R"({"by":"name","direction":"up"})", "unknown variant `up`, expected `asc` or `desc`"},
        {R"({"by":"name"})", "missing field `direction`"},
        {R"({"direction":"asc"})", "missing field `by`"},
        {R"({"by":"name","by":"kind","direction":"asc"})", "duplicate field `by`"},
        {R"(["kind"])", "invalid length 1, expected struct SortSpec with 2 elements"},
        {R"(["kind","asc","x"])", "invalid length 3, expected fewer elements in array"},
        {R"(true)", "invalid type: boolean `true`, expected struct SortSpec"},
    };
    for (const auto& c : cases) {
        auto result = json::read_sort_spec(parse(c.json));
        EXPECT_EQ(outcome(result), c.outcome) << c.json;
        if (result) { EXPECT_EQ(*result, c.expected) << c.json; }
    }
}

// The singular words are the NodeKind strings, so these cases make sure the two sets of names are
// not mixed up.
TEST(ReadTopKind, OnlyThePluralForms) {
    EXPECT_EQ(json::read_top_kind(parse(R"("files")")).value(), TopKind::files);
    EXPECT_EQ(json::read_top_kind(parse(R"("directories")")).value(), TopKind::directories);
    for (std::string_view refused : {R"("file")", R"("directory")"}) {
        // Kept in a variable because the expected message below reads the string out of the
        // document again.
        auto value = parse(refused);
        EXPECT_EQ(json::read_top_kind(value).error(),
                  "unknown variant `" + std::string(value.GetString()) + "`, expected `files` or `directories`");
    }
}

// A node with values that are hard to write. The byte E9 followed by a dot is not valid UTF-8, the
// largest 64-bit number would lose digits if it passed through a double, and 100/3 needs 17 digits
// to read back unchanged. In the literals the dot also ends the hex escape; a hex digit there
// would become part of it.
NodeInfo sample_node() {
    NodeInfo info;
    info.id = 3;
    info.name = "caf\xE9.txt";
    info.path = "/data/caf\xE9.txt";
    info.kind = NodeKind::file;
    info.logical_bytes = std::numeric_limits<std::uint64_t>::max();
    info.allocated_bytes = 4096;
    info.file_count = 1;
    info.percent_of_root = 100.0 / 3.0;
    return info;
}

TEST(WriteRecords, KeysInDeclaredOrderTextLossyAndFullRange) {
    std::string text = json::to_json(sample_node());
    EXPECT_EQ(text,
              "{\"id\":3,\"name\":\"caf\xEF\xBF\xBD.txt\",\"path\":\"/data/caf\xEF\xBF\xBD.txt\",\"kind\":\"file\","
              "\"logicalBytes\":18446744073709551615,\"allocatedBytes\":4096,\"fileCount\":1,\"directoryCount\":0,"
              "\"symlinkCount\":0,\"childCount\":0,\"percentOfRoot\":33.333333333333336,\"skipped\":null,"
              "\"filesystemType\":null,\"linkCount\":1,\"linkOf\":null}");
}

TEST(WriteRecords, SkippedRowsAndLinksAfterTheEarlierKeys) {
    // The two nodes differ from the sample in two fields each: one is a skipped mount, the other a
    // further link to a node already listed.
    NodeInfo mount = sample_node();
    mount.skipped = SkipReason::other_filesystem;
    mount.filesystem_type = "tmpfs";
    NodeInfo link = sample_node();
    link.link_count = 3;
    link.link_of = 2;
    const std::pair<NodeInfo, std::string_view> cases[] = {
        {mount, R"("skipped":"otherFilesystem","filesystemType":"tmpfs","linkCount":1,"linkOf":null})"},
        {link, R"("skipped":null,"filesystemType":null,"linkCount":3,"linkOf":2})"},
    };
    for (const auto& [info, tail] : cases) {
        const std::string text = json::to_json(info);
        EXPECT_TRUE(text.ends_with(std::string(",\"percentOfRoot\":33.333333333333336,") + std::string(tail))) << text;
    }
    // The remaining reasons are checked through to_string alone, with no node built for each.
    for (const auto& [reason, text] : {std::pair{SkipReason::kernel_filesystem, "kernelFilesystem"},
                                       std::pair{SkipReason::network_filesystem, "networkFilesystem"},
                                       std::pair{SkipReason::excluded, "excluded"}})
        EXPECT_EQ(json::to_string(reason), text);
}

// Whole numbers are expected without a fraction, 100 and not 100.0, unlike the floating point text
// in error messages. to_chars writes at least two exponent digits, hence 2.5e-07.
TEST(WriteRecords, PercentIsShortestRoundTripAndNullWhenNotFinite) {
    const std::pair<double, std::string_view> cases[] = {
        {0.0, "0"}, {100.0, "100"}, {0.1, "0.1"}, {2.5e-7, "2.5e-07"},
        {std::numeric_limits<double>::infinity(), "null"}, {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& [value, text] : cases) {
        // Each value gets its own buffer and writer, since a writer produces one complete JSON
        // value and the text is compared whole.
        rapidjson::StringBuffer buffer;
        json::Writer w(buffer);
        json::write_double(w, value);
        EXPECT_EQ(std::string_view(buffer.GetString()), text) << value;
        // "null" is left out because std::stod throws on text that is not a number. The comparison
        // is exact, as the text must give back the same double.
        if (text != "null") {
            EXPECT_EQ(std::stod(std::string(text)), value);
        }
    }
}

TEST(WriteRecords, SummaryPageExtensionAndAbsentAllocated) {
    // Filled by position. The last three counts are 3, 2 and 4, all different, so swapping two of
    // them in the writer would show.
    ScanSummary summary{"/r", 10, std::nullopt, 2, 1, 0, 1, true, 3, 2, 4};
    EXPECT_EQ(json::to_json(summary),
              R"({"root":"/r","totalLogicalBytes":10,"totalAllocatedBytes":null,"fileCount":2,"directoryCount":1,)"
              R"("symlinkCount":0,"errorCount":1,"cancelled":true,"otherFilesystems":3,"excludedEntries":2,)"
              R"("uncountedLinks":4})");
    ExtensionStat stat{"no extension", 5, std::nullopt, 2};
    EXPECT_EQ(json::to_json(stat), R"({"extension":"no extension","logicalBytes":5,"allocatedBytes":null,"fileCount":2})");
    // An empty page with a total of 7 shows that the counts are written as stored and not taken
    // from the items.
    ChildrenPage page{{}, 7, 5, 1000};
    EXPECT_EQ(json::to_json(page), R"({"items":[],"total":7,"offset":5,"limit":1000})");
}

// The summary text comes from to_json itself, so this test fixes only the frame around it; the
// summary's own keys are checked in the test above.
TEST(WriteRecords, EveryEventForm) {
    ScanSummary summary{"/r", 0, 0, 0, 1, 0, 0, false};
    std::string summary_json = json::to_json(summary);
    // The error row uses the raw string delimiter j because its text contains a closing bracket
    // followed by a quote, which would end a plain raw string early.
    const std::pair<ScanEvent, std::string> cases[] = {
        {event::Started{"/r"}, R"({"type":"started","root":"/r"})"},
        {event::Progress{1, 42, "/r/a"}, R"({"type":"progress","entriesScanned":1,"bytesScanned":42,"currentPath":"/r/a"})"},
        {event::Error{"/r/x", "Permission denied (os error 13)"},
         R"j({"type":"error","path":"/r/x","message":"Permission denied (os error 13)"})j"},
        {event::Completed{summary}, R"({"type":"completed","summary":)" + summary_json + "}"},
        {event::Cancelled{summary}, R"({"type":"cancelled","summary":)" + summary_json + "}"},
    };
    // Each value is held as a ScanEvent, so the call goes through the variant overload and its
    // visitor.
    for (const auto& [value, text] : cases) EXPECT_EQ(json::to_json(value), text);
}

TEST(EngineErrorText, MetadataAndInvalidNode) {
#ifdef _WIN32
    // The message is the system's, in the user's language: only its frame is fixed.
    const std::string text = EngineError::metadata("C:\\x", os_error_text(2)).text();
    EXPECT_TRUE(text.starts_with("failed to read metadata for C:\\x: ")) << text;
    EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
    // Windows system messages normally end in a line break, which must not remain inside the error
    // text.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    // The compared string is the frame with nothing between its two parts, so a longer text proves
    // that a system message is present.
    EXPECT_GT(text.size(), std::string("failed to read metadata for C:\\x:  (os error 2)").size()) << text;
#else
    // Error number 2 is ENOENT and 13 is EACCES; the number stays in the text after the system's
    // wording.
    EXPECT_EQ(EngineError::metadata("/x", os_error_text(2)).text(),
              "failed to read metadata for /x: No such file or directory (os error 2)");
    EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
#endif
    EXPECT_EQ(EngineError::invalid_node(42).text(), "invalid node id 42");
}

}  // namespace
}  // namespace corvane
