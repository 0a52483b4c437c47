// Scan files: the writer's exact text, trees that come back as they went out (from a finished
// tree and while a walk runs), what other writers put in their files, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/queries/queries.hpp"
#include "core/records/records_json.hpp"
#include "core/scan_files/scan_file_reader.hpp"
#include "core/scan_files/scan_file_writer.hpp"
#include "core/testing/scan_fixture.hpp"
#include "core/testing/tree_builder.hpp"
#include "core/testing/tree_builder.hpp"

namespace corvane {
namespace {

using testing::dir;
using testing::file;

// Checks scan files in memory, in both directions. export_text writes a tree into a StringSink,
// import_text hands text to the stream form of read_scan_file, and entries_of flattens a tree into
// sorted lines, so that a tree and its re-read copy can be compared even if their numbering
// differs. Trees come from hand-made push_node calls, from build_tree or from a real walk of a
// TempTree that exports while it runs; expected texts, summaries and byte offsets are written out
// by hand. The size tests build their input from repeated pieces and bound what the reader holds
// and what its events carry. The last two tests leave files aside and pin the numbering that
// ScanTree::arrange gives to nodes appended in another order.
struct StringSink final : ByteSink {
    std::string text;
    // The text is the chunks in the order they came, however the writer cuts them. True tells the
    // writer that the chunk was taken; AFailingSinkIsReported answers false to get the other
    // outcome.
    bool write(std::string_view bytes) override {
        text.append(bytes);
        return true;
    }
};

// EXPECT and not ASSERT: gtest's ASSERT macros return without a value, so they do not compile in a
// function that returns one. After a failed write the failure is recorded and the caller still
// gets the text written up to then.
std::string export_text(const ScanTree& tree) {
    StringSink sink;
    EXPECT_TRUE(write_scan_file(tree, sink));
    return sink.text;
}

// The file without its first line (the version and metadata, whose timestamp changes).
std::string body_of(const std::string& text) { return text.substr(text.find('\n') + 1); }

// The sink comes before the cancel flag here, the reverse of read_scan_file, so the two change
// places in the call below.
std::expected<ScanTree, std::string> import_text(const std::string& text, const ProgressSink& sink = {},
                                                 const CancelFlag* cancel = nullptr) {
    std::istringstream in(text);
    return read_scan_file(in, cancel, sink);
}

// An input made of pieces, each repeated some times, produced as it is read: a file of any size
// that is never held whole.
class GeneratedInput : public std::streambuf {
public:
    struct Piece {
        std::string text;
        // At least 1: underflow() adds to its counter first and compares afterwards, so a count of
        // 0 would not match after the first copy.
        std::size_t times = 1;
    };
    explicit GeneratedInput(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

protected:
    // The stream calls this when the get area is used up. Whole pieces are appended until the
    // buffer has 64 KiB, so it stays below 64 KiB plus the longest piece whatever the total is;
    // piece_ and repeated_ carry the position over, and a piece's repetitions may be spread over
    // several fills.
    int_type underflow() override {
        // The get area still points into this buffer, so nothing may be read from it between here
        // and setg().
        buffer_.clear();
        while (buffer_.size() < 64 * 1024 && piece_ < pieces_.size()) {
            buffer_ += pieces_[piece_].text;
            if (++repeated_ == pieces_[piece_].times) {
                ++piece_;
                repeated_ = 0;
            }
        }
        // The loop stops short of 64 KiB only when the pieces have run out, so an empty buffer
        // means the end of the input. A last, shorter buffer is still handed out first, and the
        // call after it gets here.
        if (buffer_.empty()) return traits_type::eof();
        setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
        // to_int_type keeps a byte such as 0xFF from turning into a negative int that could be
        // taken for eof. The byte is returned without being consumed, as underflow() must.
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    std::vector<Piece> pieces_;
    // The piece being given out, and how many of its copies have been given out already.
    std::size_t piece_ = 0, repeated_ = 0;
    std::string buffer_;
};

// Every node as "path kind own-logical own-allocated marks", sorted by path: equal for trees
// that hold the same entries whatever their order.
std::vector<std::string> entries_of(const ScanTree& tree) {
    std::vector<std::string> out;
    for (std::uint32_t id = 0; id < tree.size(); ++id) {
        const NodeView n = tree.node(id);
        // The path stands in for the id, which makes a line independent of the numbering. A
        // missing allocated size is written "-" so that it differs from a size of 0. Link records,
        // file system types and errors are not in the line; tests that care about them check them
        // separately.
        out.push_back(tree.node_path(id).value() + " " + std::string(json::to_string(n.kind)) + " " +
                      std::to_string(n.own_logical_bytes) + " " +
                      (n.own_allocated_bytes ? std::to_string(*n.own_allocated_bytes) : "-") + " " +
                      std::to_string(tree.marks(id)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ScanFileWriter, NamesKeepTheirBytesWithOnlyJsonsEscapes) {
    // `raw` is the name as a tree holds it, `written` the JSON string with its quotes. The case
    // with a NUL passes its length, 8, because a string made from a plain literal would end at the
    // NUL. JSON demands escapes for bytes below 0x20, for the quote and for the backslash; so
    // 0x7F, the slash and bytes that are not UTF-8 go through unchanged.
    const struct {
        std::string raw, written;
    } cases[] = {
        {"plain.txt", R"("plain.txt")"},
        {"quote\"back\\slash", R"("quote\"back\\slash")"},
        {"tab\tnl\ncr\rbs\bff\f", R"("tab\tnl\ncr\rbs\bff\f")"},
        {std::string("nul\0x\x01\x1f\x7f", 8), R"("nul\u0000x\u0001\u001f\u007f")"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"bad\xFF\xFEname", "\"bad\xFF\xFEname\""},
        {"slash/in/root", R"("slash/in/root")"},
    };
    for (const auto& c : cases) {
        std::string out;
        append_json_name(out, c.raw);
        EXPECT_EQ(out, c.written) << c.written;
    }
}

TEST(ScanFileWriter, WritesEachKindWithItsOwnSizes) {
    // The export names the root by this path, "/data", and not by the root node's name, "data".
    ScanTree tree("/data");
    // Ids follow the order of the calls, from 0 for the root. The parents and marks below rely on
    // that: "mnt" is 5, "locked" is 6, and "sub" is 7, the parent given for "b".
    tree.push_node("data", std::nullopt, NodeKind::directory, 0, 4096);
    tree.push_node("a.txt", 0, NodeKind::file, 10, 4096);
    tree.push_node("empty", 0, NodeKind::file, 0, 0);
    tree.push_node("link", 0, NodeKind::symlink, 0, std::nullopt);
    tree.push_node("fifo", 0, NodeKind::other, 0, 0);
    tree.push_node("mnt", 0, NodeKind::directory, 0, 4096);
    tree.push_node("locked", 0, NodeKind::directory, 0, 4096);
    tree.push_node("sub", 0, NodeKind::directory, 0, std::nullopt);
    tree.push_node("b", 7, NodeKind::file, 5, std::nullopt);
    tree.add_mark(5, node_mark::other_filesystem);
    tree.add_mark(6, node_mark::read_error);
    tree.finalize_all();
    // A logical size of 0 is left out, as for "empty", while an allocated size is written even
    // when 0 and left out only when unknown. "mnt" was not entered, so it is a bare object whose
    // mode says that it is a folder; "locked" is an array although it has no children. The closing
    // "]]]" ends "sub", the root and the top-level array.
    EXPECT_EQ(body_of(export_text(tree)),
              "[{\"name\":\"/data\",\"dsize\":4096},\n"
              "{\"name\":\"a.txt\",\"asize\":10,\"dsize\":4096},\n"
              "{\"name\":\"empty\",\"dsize\":0},\n"
              "{\"name\":\"link\",\"mode\":40960,\"notreg\":true},\n"
              "{\"name\":\"fifo\",\"dsize\":0,\"notreg\":true},\n"
              "{\"name\":\"mnt\",\"dsize\":4096,\"mode\":16384,\"excluded\":\"otherfs\"},\n"
              "[{\"name\":\"locked\",\"dsize\":4096,\"read_error\":true}],\n"
              "[{\"name\":\"sub\"},\n"
              "{\"name\":\"b\",\"asize\":5}]]]\n");
}

TEST(ScanFileWriter, AFailingSinkIsReported) {
    // Refuses from the first write on, so write_scan_file has to pass the answer up instead of
    // ending as if the text had been stored.
    struct Broken final : ByteSink {
        bool write(std::string_view) override { return false; }
    } broken;
    const ScanTree tree = testing::build_tree(dir("r", {file("a", 1)}));
    EXPECT_FALSE(write_scan_file(tree, broken));
}

TEST(ScanFile, AFinishedTreeComesBackAsItWent) {
    // The mix covers what a round trip could lose: names with invalid UTF-8, with quotes and with
    // a two-byte character, a link, an empty folder, and allocated sizes that are given, 0 ("c")
    // or not given ("caf\xC3\xA9").
    const ScanTree tree = testing::build_tree(
        dir("r",
            {file("a.txt", 10, 4096), dir("sub", {file("b\xFF\xFE", 5, 8192), dir("deep", {file("c \"q\"", 7, 0)})}, 4096),
             testing::link("link"), file("caf\xC3\xA9", 1), dir("empty", {})},
            4096),
        "/scan/root");
    auto back = import_text(export_text(tree));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(entries_of(*back), entries_of(tree));
    EXPECT_EQ(back->summary(), tree.summary());
    // The children keep their order, so the ids are the same too.
    for (std::uint32_t id = 0; id < tree.size(); ++id) EXPECT_EQ(back->name(id), tree.name(id));
}

TEST(ScanFile, ACancelledWalksTreeComesBackPartialWithItsUnfinishedFolders) {
    ScanTree tree = testing::build_tree(dir("r", {dir("done", {file("a", 10)}), dir("open", {file("b", 5)}), dir("later", {})}),
                                        "/scan/root");
    // Siblings are numbered in a row before any folder's content: "done" is 1, "open" 2, "later"
    // 3, then the files "a" and "b". The check below stops the test if build_tree ever numbers
    // them otherwise, since the marks would then land on other nodes.
    const std::uint32_t open = 2, later = 3;
    ASSERT_EQ(tree.name(open), "open");
    // "done" stays unmarked, so the comparison also shows that the mark does not spread to a
    // finished sibling. The root is marked along with the two folders because its content is not
    // complete while theirs is not.
    for (std::uint32_t id : {ScanTree::root_id, open, later}) tree.add_mark(id, node_mark::unfinished);
    tree.set_cancelled(true);
    const std::string text = export_text(tree);
    auto back = import_text(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_TRUE(back->cancelled()) << "read back as the partial scan it is, not as complete";
    EXPECT_TRUE(back->summary().cancelled);
    EXPECT_EQ(entries_of(*back), entries_of(tree)) << "the same folders marked unfinished";
    // A complete tree carries no such mark and reads back complete.
    auto complete = import_text(export_text(testing::build_tree(dir("r", {dir("done", {})}), "/scan/root")));
    ASSERT_TRUE(complete.has_value());
    EXPECT_FALSE(complete->cancelled());
}

TEST(ScanFile, TheExportWrittenDuringAWalkHoldsTheWalkedTree) {
    testing::TempTree t;
    t.dir("sub/deeper");
    t.dir("empty");
    t.file("a.txt", "abc");
    t.file("sub/b.bin", std::string(5000, 'x'));
    t.file("sub/deeper/c", "12345");
    // One byte that is not valid UTF-8 and one control character: both have to survive the walk,
    // the export and the reading back.
    t.file("z\xFF\x01name", "q");
    t.link("a.txt", "link");
    StringSink sink;
    ScanFileExport exporter(sink);
    WalkConfig config;
    // The exporter has to be the walk's observer before scan() starts, as it writes while the walk
    // goes on. finish() then takes the finished tree, and the sink's text is complete only after
    // that call.
    config.observer = &exporter;
    auto walked = scan(t.path(), ScanOptions{}, nullptr, {}, config);
    ASSERT_TRUE(walked.has_value());
    ASSERT_TRUE(exporter.finish(*walked));
    auto back = import_text(sink.text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(entries_of(*back), entries_of(*walked));
    EXPECT_EQ(back->summary(), walked->summary());
    // Written in listing order, read back with the same ids.
    for (std::uint32_t id = 0; id < walked->size(); ++id) EXPECT_EQ(back->name(id), walked->name(id));
}

// With a file as its root the scan has no folder array at all: the root is a single object in the
// place where a folder's array would stand, and it has to come back as the one node of its tree.
TEST(ScanFile, AWalkOfAFileRootExportsOneEntry) {
    testing::TempTree t;
    t.file("only.txt", "hello");
    StringSink sink;
    ScanFileExport exporter(sink);
    auto walked = scan(t.path("only.txt"), ScanOptions{}, nullptr, {}, WalkConfig{0, &exporter});
    ASSERT_TRUE(walked.has_value());
    ASSERT_TRUE(exporter.finish(*walked));
    auto back = import_text(sink.text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(entries_of(*back), entries_of(*walked));
}

// Files as other tools write them: every entry counts as our walk would have counted it.
TEST(ScanFileReader, ReadsWhatOtherWritersWrite) {
    struct Case {
        std::string label, text;
        // Filled by position: root, logical bytes, allocated bytes, files, folders, links, errors,
        // cancelled, then the counts of uncounted links, other file systems and excluded entries,
        // which are 0 where a case leaves them out. A field put in the middle of ScanSummary would
        // shift the values of each case.
        ScanSummary expected;
    };
    // In the first case the logical total is 10 + 3 = 13, since the folders' "asize" is ignored,
    // and the allocated total is 3 * 4096 = 12288 from the root, "a" and "d"; "e" has no size and
    // still counts as a file. In the second, 4096 + 8192 + 4096 = 16384 comes from the root, "h1"
    // and "locked"; "h2" adds nothing, "fifo" is in no count, and the two errors are "locked" and
    // "gone".
    const Case cases[] = {
        {"oldest form: minor 0, sizes only",
         R"([1,0,{"progname":"x","progver":"1.9","timestamp":1},
[{"name":"/r","asize":4096,"dsize":4096,"dev":1},{"name":"a","asize":10,"dsize":4096},
[{"name":"d","asize":4096,"dsize":4096},{"name":"b","asize":3}],{"name":"e"}]])",
         {"/r", 13, 12288, 3, 2, 0, 0, false}},
        {"hard links, extended fields and a link",
         R"([1,2,{"progname":"x","progver":"1.18","timestamp":1},
[{"name":"/r","asize":4096,"dsize":4096,"dev":65024,"uid":0,"gid":0,"mode":16877,"mtime":1},
{"name":"h1","asize":5000,"dsize":8192,"ino":7,"hlnkc":true,"nlink":2,"mode":33188},
{"name":"h2","asize":5000,"dsize":8192,"ino":7,"hlnkc":true,"nlink":2},
{"name":"l","asize":5,"mode":41471,"notreg":true},{"name":"fifo","notreg":true},
[{"name":"pts","dev":26,"excluded":"othfs"}],{"name":"skipped","excluded":"pattern"},
[{"name":"locked","asize":4096,"dsize":4096,"read_error":true}],{"name":"gone","read_error":true}]])",
         // h2 is h1's second path: counted once, as the tools that write these fields count it.
         {"/r", 5000, 16384, 1, 3, 1, 2, false, 1, 1, 1}},
        {"folders without sizes, a link known by its length, unknown fields",
         R"([1,2,{"progname":"y","progver":"5","timestamp":1},
[{"name":"/r","mtime":1},{"name":"a","asize":1,"dsize":4096,"mtime":1,"future":{"x":[1,{"y":null}]}},
[{"name":"d","mtime":1},{"name":"b","asize":2,"dsize":4096,"ino":9,"hlnkc":true}],
[{"name":"empty","mtime":1}
],{"name":"l","asize":5,"notreg":true}]])",
         {"/r", 3, 8192, 2, 3, 1, 0, false}},
        {"a root that is a file", R"([1,2,{},{"name":"/r/f.txt","asize":9,"dsize":4096}])",
         {"/r/f.txt", 9, 4096, 1, 0, 0, 0, false}},
        {"sizes past 64 bits saturate", R"([1,2,{},[{"name":"/r"},{"name":"a","asize":18446744073709551615},
{"name":"b","asize":1e30},{"name":"c","asize":1}]])",
         {"/r", std::numeric_limits<std::uint64_t>::max(), std::nullopt, 3, 1, 0, 0, false}},
    };
    for (const auto& c : cases) {
        auto tree = import_text(c.text);
        ASSERT_TRUE(tree.has_value()) << c.label << ": " << tree.error();
        // Compared as JSON text, so a mismatch prints both summaries in readable form.
        EXPECT_EQ(json::to_json(tree->summary()), json::to_json(c.expected)) << c.label;
    }
}

// A folder read from a file as unreadable, or holding an unreadable entry, marks every folder
// above it as not read completely below, in the tree's final numbering.
TEST(ScanFiles, FoldersAboveAnUnreadableOneAreIncompleteBelow) {
    // "gone" is not a folder, so it gets an error and no node, and still makes "c" and the root
    // incomplete. "locked" reaches up through "b" and "a". "d" and "g" have nothing unreadable in
    // or below them and must stay out of the list.
    auto tree = import_text(R"([1,2,{},[{"name":"/r"},[{"name":"a"},[{"name":"b"},[{"name":"locked","read_error":true}]]],
[{"name":"c"},{"name":"gone","read_error":true}],[{"name":"d"},{"name":"f","asize":1}],{"name":"g","asize":2}]])");
    ASSERT_TRUE(tree.has_value()) << tree.error();
    std::vector<std::string> incomplete;
    for (std::uint32_t id = 0; id < tree->size(); ++id)
        if (node_info(*tree, id)->incomplete_below) incomplete.push_back(id == 0 ? "(root)" : std::string(tree->name(id)));
    // The ids run through siblings first, which is not the order of the names. After sorting,
    // "(root)" comes first because '(' is below the letters in ASCII.
    std::ranges::sort(incomplete);
    EXPECT_EQ(incomplete, (std::vector<std::string>{"(root)", "a", "b", "c", "locked"}));
}

TEST(ScanFiles, SkippedRowsAndHardLinksAreWrittenInTheSharedFormAndReadBack) {
    ScanTree tree("/data");
    tree.push_node("data", std::nullopt, NodeKind::directory, 0, std::nullopt);
    tree.push_node("h1", 0, NodeKind::file, 10, 4096);
    tree.push_node("proc", 0, NodeKind::directory, 0, std::nullopt);
    tree.push_node("mnt", 0, NodeKind::directory, 0, std::nullopt);
    tree.push_node("share", 0, NodeKind::directory, 0, std::nullopt);
    tree.push_node("x.iso", 0, NodeKind::file, 0, std::nullopt);
    // Node 6, the parent of "h2" below: the second path of the linked file lies in another folder
    // than the first.
    tree.push_node("sub", 0, NodeKind::directory, 0, std::nullopt);
    tree.push_node("h2", 6, NodeKind::file, 10, 4096);
    tree.add_mark(2, node_mark::kernel_filesystem);
    tree.add_mark(3, node_mark::other_filesystem);
    tree.add_mark(4, node_mark::network_filesystem);
    tree.add_mark(5, node_mark::excluded);
    tree.set_filesystem_type(3, "tmpfs");
    // Device, inode, link count, and the node that is counted in this one's stead. Node 1 has
    // none, so it is the path that counts; node 7 names node 1 and adds nothing, which makes the
    // total below 10 and not 20.
    tree.set_link(1, {2049, 77, 2, std::nullopt});
    tree.set_link(7, {2049, 77, 2, 1});
    tree.set_links_counted_once(true);
    tree.finalize_all();
    EXPECT_EQ(tree.summary().total_logical_bytes, 10u);
    // The three kinds of file system marks become two words: the kernel one has its own, while the
    // network one shares "otherfs" with "mnt". The type "tmpfs" is not written. Both paths of the
    // link carry the same "dev" and "ino", and nothing in the text says which of them was counted.
    EXPECT_EQ(body_of(export_text(tree)),
              "[{\"name\":\"/data\"},\n"
              "{\"name\":\"h1\",\"asize\":10,\"dsize\":4096,\"dev\":2049,\"ino\":77,\"nlink\":2,\"hlnkc\":true},\n"
              "{\"name\":\"proc\",\"mode\":16384,\"excluded\":\"kernfs\"},\n"
              "{\"name\":\"mnt\",\"mode\":16384,\"excluded\":\"otherfs\"},\n"
              "{\"name\":\"share\",\"mode\":16384,\"excluded\":\"otherfs\"},\n"
              "{\"name\":\"x.iso\",\"mode\":32768,\"excluded\":\"pattern\"},\n"
              "[{\"name\":\"sub\"},\n"
              "{\"name\":\"h2\",\"asize\":10,\"dsize\":4096,\"dev\":2049,\"ino\":77,\"nlink\":2,\"hlnkc\":true}]]]\n");
    auto back = import_text(export_text(tree));
    ASSERT_TRUE(back.has_value()) << back.error();
    const ScanSummary summary = back->summary();
    EXPECT_EQ(summary.total_logical_bytes, 10u);
    EXPECT_EQ(summary.uncounted_links, 1u);
    // "proc", "mnt" and "share": a kernel file system counts here too, although its skip reason is
    // told apart.
    EXPECT_EQ(summary.other_filesystems, 3u);
    EXPECT_EQ(summary.excluded_entries, 1u);
    EXPECT_EQ(back->skip_reason(2), SkipReason::kernel_filesystem);
    // Neither left-out entry has an array of its own, so the kind of nodes 2 and 5 comes from the
    // written "mode".
    EXPECT_EQ(back->kind(2), NodeKind::directory);
    EXPECT_EQ(back->kind(5), NodeKind::file);
    EXPECT_EQ(back->skip_reason(4), SkipReason::other_filesystem);  // the file does not tell network ones apart
    EXPECT_EQ(back->filesystem_type(3), std::nullopt);                // nor hold the type
    ASSERT_NE(back->link(7), nullptr);
    // The last field, 1, is not in the file: the reader works it out from the identity that "h1"
    // and "h2" share, the path read first being the one that counts.
    EXPECT_EQ(*back->link(7), (LinkRecord{2049, 77, 2, 1}));

    // Counted each, the paths are written as files of their own, which readers count each.
    tree.set_links_counted_once(false);
    EXPECT_EQ(export_text(tree).find("hlnkc"), std::string::npos);
}

TEST(ScanFileReader, MarksAndErrorsOfUnreadableAndExcludedFolders) {
    auto tree = import_text(R"([1,2,{},[{"name":"/r"},[{"name":"mnt","excluded":"othfs"}],
[{"name":"locked","read_error":true}],{"name":"gone","read_error":true}]])");
    ASSERT_TRUE(tree.has_value()) << tree.error();
    // The root, "mnt" and "locked". "gone" has no node, and its error below is the one trace it
    // leaves.
    ASSERT_EQ(tree->size(), 3u);
    // "othfs" is read as another file system just like "otherfs", the spelling that our own writer
    // uses.
    EXPECT_EQ(tree->marks(1), node_mark::other_filesystem);
    // The file gives the read error alone; an unreadable folder is also incomplete below, since
    // its content is not known.
    EXPECT_EQ(tree->marks(2), node_mark::read_error | node_mark::incomplete_below);
    ASSERT_EQ(tree->errors().size(), 2u);
    EXPECT_EQ(tree->errors()[0].path, testing::below("/r", "locked"));
    EXPECT_EQ(tree->errors()[1].path, testing::below("/r", "gone"));
}

TEST(ScanFileReader, RefusesBadInputWithOneLineAndTheOffset) {
    // Folders nested exactly as deep as the limit allows, the root being the first. Each level
    // ends with a comma for the entry that follows it; the innermost has no such entry, so its
    // comma becomes a space to keep the JSON valid.
    const std::string deep_ok = "[1,2,{}," + [] {
        std::string s;
        for (std::size_t i = 0; i < max_scan_file_depth; ++i) s += R"([{"name":"d"},)";
        s.back() = ' ';
        return s + std::string(max_scan_file_depth, ']');
    }() + "]";
    std::string too_deep = deep_ok;
    // The prefix "[1,2,{}," is 8 bytes long, so this puts one more folder around the root. The
    // next line adds its closing bracket before the last one, which leaves the depth of 4097 as
    // the only thing wrong with the text.
    too_deep.insert(8, R"([{"name":"d"},)");
    too_deep.insert(too_deep.size() - 1, "]");
    // The limit itself is still read. Without this check the refusal of too_deep could come from
    // some other flaw in the generated text.
    ASSERT_TRUE(import_text(deep_ok).has_value());

    // Names are checked when their object ends, so the offset is that of the closing brace: in the
    // case of "a/b" the entry starts at byte 23 and its brace is byte 36. A bad number is reported
    // where it starts, as -5 at byte 43, and a file that is cut off at its length, 45.
    const struct {
        // `problem` is searched for within the message, so a case may leave out the offset or the
        // start of the line. The case of 5000 open brackets lies in the metadata, which is not
        // kept: the depth limit holds for values that are read past as well, and is met before the
        // end of the text is.
        std::string text, problem;
    } cases[] = {
        {"", "the file is empty at byte 0"},
        {"hello", "not valid JSON: invalid value at byte 0"},
        {"{}", "not a scan file: the top level is an object, not an array at byte 0"},
        {R"([2,0,{},[{"name":"/r"}]])", "unsupported major version 2 (only 1 is read) at byte 1"},
        {R"(["1",0,{},[{"name":"/r"}]])", "not a scan file: its version is a string"},
        {R"([1,2,{},[{"name":"/r"},{"name":"a","asize":5})", "the file ends before the scan does (cut off?) at byte 45"},
        {R"([1,2,{}])", "the file ends its top-level array before the root folder at byte 7"},
        {R"([1,2,{},[{"name":"/r"},{"asize":1}]])", "an entry without a name at byte 33"},
        {R"([1,2,{},[{"name":"/r"},{"name":""}]])", "an entry with an empty name at byte 33"},
        {R"([1,2,{},[{"name":"/r"},{"name":"a/b"}]])", "the name \"a/b\" holds a '/' at byte 36"},
        {R"([1,2,{},[{"name":"/r"},{"name":"."}]])", "the name \".\" is not allowed at byte 34"},
        {R"([1,2,{},[{"name":"/r"},{"name":".."}]])", "the name \"..\" is not allowed at byte 35"},
        {R"([1,2,{},[{"name":"/r"},{"name":"a\u0000b"}]])", "holds a NUL character"},
        {R"([1,2,{},[{"name":"/r"},{"name":"a","asize":-5}]])", "negative size -5 in `asize` at byte 43"},
        {R"([1,2,{},[{"name":"/r"},{"name":"a","dsize":-1.5}]])", "negative size a negative number in `dsize`"},
        {R"([1,2,{},[{"name":"/r"},{"name":"a","asize":1.5}]])", "size a fraction in `asize` is not a whole number"},
        {R"([1,2,{},[{"name":"/r"},{"name":"a","asize":"12"}]])", "`asize` is a string, not a number at byte 47"},
        {R"([1,2,{},[{"name":"/r"},{"name":"a","asize":[1]}]])", "`asize` holds a container"},
        {R"([1,2,{},[{"name":"/r"},{"name":7}]])", "`name` is a number"},
        {R"([1,2,{},[{"name":"/r"},[]]])", "a folder's array without its info object at byte 24"},
        {R"([1,2,{},[{"name":"/r"},5]])", "expected an entry, found a number"},
        {R"([1,2,{},[{"name":"/r"}],[]])", "more values after the root folder"},
        {R"([1,2,{},[{"name":"/r"}]] x)", "not valid JSON"},
        {too_deep, "folders nested deeper than 4096 levels at byte"},
        {"[1,2,{\"x\":" + std::string(5000, '[') , "values nested deeper than 4096 levels at byte"},
        {"\x28\xB5\x2F\xFD\x04\x00", "a compressed scan file (zstd): decompress it first at byte 0"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> events;
        auto tree = import_text(c.text, [&](const ScanEvent& e) { events.push_back(json::to_json(e)); });
        ASSERT_FALSE(tree.has_value()) << c.problem;
        EXPECT_NE(tree.error().find(c.problem), std::string::npos) << tree.error() << "\n  wanted: " << c.problem;
        EXPECT_EQ(tree.error().find('\n'), std::string::npos) << tree.error();
        // Whatever was streamed, a refused file never ends in a finished scan.
        for (const auto& e : events) EXPECT_EQ(e.find("\"completed\""), std::string::npos) << c.problem;
    }
}

TEST(ScanFileReader, EntriesAcrossTheReadBlocksComeBackWhole) {
    // The reader takes its input in blocks of 256 KiB: whitespace, a name with escapes and
    // bytes that are not UTF-8, and the sizes must read the same wherever a block ends in them,
    // and offsets past the first block must still count from the start of the file.
    constexpr std::size_t block = 256 * 1024;
    // The reader's first block holds this head, the filler, and as much of the entry as the shift
    // leaves in it.
    const std::string head = R"([1,2,{},[{"name":"/r"},)";
    const std::string entry = "{\"name\":\"caf\\u00e9 \\\"q\\\" \xFF\\\\x\",\"asize\":123456789,\"dsize\":4096}";
    const std::string name = "caf\xC3\xA9 \"q\" \xFF\\x";
    // The shift is the number of the entry's bytes that still fall into the first block. 0 starts
    // the entry exactly on the border, entry.size() ends it there, and one more brings the newline
    // after it into the first block too.
    for (std::size_t shift = 0; shift <= entry.size() + 1; ++shift) {
        // Head and filler together are block - shift bytes: for a shift of 10 the entry starts at
        // byte 262134. Spaces and newlines take turns, so both are read past in bulk.
        const std::string filler(block - head.size() - shift, shift % 2 == 0 ? ' ' : '\n');
        auto tree = import_text(head + filler + entry + "\n]]");
        ASSERT_TRUE(tree.has_value()) << shift << ": " << tree.error();
        ASSERT_EQ(tree->size(), 2u) << shift;
        EXPECT_EQ(tree->name(1), name) << shift;
        EXPECT_EQ(tree->node(1).own_logical_bytes, 123456789u) << shift;
        EXPECT_EQ(tree->node(1).own_allocated_bytes, 4096u) << shift;

        const std::string bad = head + filler + R"({"name":"a/b"}]])";
        auto refused = import_text(bad);
        ASSERT_FALSE(refused.has_value()) << shift;
        // The closing brace of the bad entry, which has the two brackets after it: the third byte
        // from the end.
        EXPECT_EQ(refused.error(), "the name \"a/b\" holds a '/' at byte " + std::to_string(bad.size() - 3)) << shift;
        // Keeps 2 * shift bytes of the entry, or the whole entry once that is more than its
        // length. With a shift of 0 the input ends exactly with the block. The closing brackets
        // are missing in each case, so the file is always cut off, within the entry or after it.
        const std::string cut = (head + filler + entry).substr(0, block + shift);
        auto cut_off = import_text(cut);
        ASSERT_FALSE(cut_off.has_value()) << shift;
        EXPECT_NE(cut_off.error().find("the file ends before the scan does"), std::string::npos) << shift << ": " << cut_off.error();
    }
}

TEST(ScanFileReader, StreamsTheEventsOfAWalkAndStopsOnCancel) {
    const std::string text = R"([1,2,{},[{"name":"/r"},{"name":"a","asize":3},[{"name":"d"},{"name":"b","asize":4}],{"name":"c","asize":5}]])";
    testing::Recorder r;
    auto tree = import_text(text, r.sink());
    ASSERT_TRUE(tree.has_value());
    // Progress when a folder's entries begin (or every 4096 entries), not after every entry.
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], R"({"type":"started","root":"/r"})");
    EXPECT_EQ(r.lines[1], json::to_json(ScanEvent(event::Progress{2, 3, testing::below("/r", "d")})));
    EXPECT_NE(r.lines[2].find(R"("type":"completed")"), std::string::npos);
    // Children keep their order and come first, then each folder's content: as a walk numbers them.
    EXPECT_EQ(tree->name(1), "a");
    EXPECT_EQ(tree->name(2), "d");
    // "c" stands after "b" in the text but is numbered before it, because it is a child of the
    // root and "b" is content of "d".
    EXPECT_EQ(tree->name(3), "c");
    EXPECT_EQ(tree->name(4), "b");
    EXPECT_EQ(tree->node(4).parent, 2u);

    CancelFlag cancel{false};
    testing::Recorder stopped;
    auto partial = import_text(text, [&](const ScanEvent& e) {
        stopped.sink()(e);
        // Set from within the event, so the reader has to look at the flag after reporting. The
        // progress event comes as the entries of "d" begin, when the tree holds the root, "a" and
        // "d": the 3 nodes checked below, with "b" and "c" not read.
        if (std::holds_alternative<event::Progress>(e)) cancel = true;
    }, &cancel);
    ASSERT_TRUE(partial.has_value()) << partial.error();
    EXPECT_TRUE(partial->cancelled());
    EXPECT_EQ(partial->size(), 3u);
    EXPECT_NE(stopped.lines.back().find(R"("type":"cancelled")"), std::string::npos);
}

TEST(ScanFileReader, ReadsPastLongStringsWithoutHoldingThem) {
    // Strings the reader does not keep, plain and escaped, 8 MiB each: the metadata's, an unknown
    // field's and its key, strings in an unknown field's array, "excluded"'s text.
    const std::string plain(4096, 'x');
    // The unit is 20 bytes, so this ends at 205 of them, 4100 bytes, and whole escapes meet when
    // the piece is repeated. The last two escapes are a surrogate pair, which stands for one
    // character.
    std::string escaped;
    while (escaped.size() < 4096) escaped += R"(\n\u00e9\ud83d\ude00)";
    constexpr std::size_t times = 2048;
    // Five strings of 8 MiB or a little more, over 40 MiB in all, made while they are read. Beside
    // them stand just three entries: the root, "f" and "mnt".
    GeneratedInput generated({{R"([1,2,{"note":")"}, {plain, times}, {R"(","x":[")"}, {escaped, times}, {"\"]},\n"},
                              {R"([{"name":"/r","comment":")"}, {plain, times}, {R"("},{"name":"f","asize":1,")"},
                               {plain, times}, {R"(":true},[{"name":"mnt","excluded":")"}, {escaped, times}, {R"("}]]])"}});
    std::istream in(&generated);
    ScanFileReadMemory memory;
    auto tree = read_scan_file(in, nullptr, {}, &memory);
    ASSERT_TRUE(tree.has_value()) << tree.error();
    ASSERT_EQ(tree->size(), 3u);
    EXPECT_EQ(tree->logical_bytes(ScanTree::root_id), 1u);
    EXPECT_EQ(tree->marks(2), node_mark::excluded);  // a value it does not know: left out by a pattern
    // 1 MiB leaves room for the 256 KiB block and small buffers, while holding any one of the long
    // strings would go far past it.
    EXPECT_LT(memory.peak_bytes, std::size_t{1} << 20);
}

TEST(ScanFileReader, RefusesNamesLongerThanAnyFileSystemTakes) {
    const std::string longest(max_scan_file_name_bytes, 'n');
    std::string decoded_too_long;  // 1024 bytes once its escapes are decoded
    // 512 escapes of two bytes each decode to 1024 bytes, one over the limit, and take 3072 bytes
    // in the file: the limit is on the decoded name, not on its text.
    for (std::size_t i = 0; i < (max_scan_file_name_bytes + 1) / 2; ++i) decoded_too_long += R"(\u00e9)";
    // The slash counts, so this is exactly 65535 bytes. It is far above the limit for entry names,
    // which does not apply to the root because the root is given as a whole path.
    const std::string longest_root = "/" + std::string(max_scan_file_root_bytes - 1, 'r');
    // Offset 1057 follows from the text: the name starts at byte 32, its 1024 bytes end before the
    // closing quote at 1056, and the next byte is 1057. For the folder one more bracket comes
    // first, hence 1058.
    const struct {
        std::string label, text, problem;  // no problem: read
    } cases[] = {
        {"the longest name", R"([1,2,{},[{"name":"/r"},{"name":")" + longest + R"("}]])", ""},
        {"a name a byte longer", R"([1,2,{},[{"name":"/r"},{"name":")" + longest + R"(n"}]])",
         "a name longer than 1023 bytes at byte 1057"},
        {"a folder's name a byte longer", R"([1,2,{},[{"name":"/r"},[{"name":")" + longest + R"(n"}]]])",
         "a name longer than 1023 bytes at byte 1058"},
        {"a name longer once decoded", R"([1,2,{},[{"name":"/r"},{"name":")" + decoded_too_long + R"("}]])",
         "a name longer than 1023 bytes"},
        {"the longest root path", R"([1,2,{},[{"name":")" + longest_root + R"("}]])", ""},
        {"a root path a byte longer", R"([1,2,{},[{"name":")" + longest_root + R"(r"}]])",
         "a root path longer than 65535 bytes"},
        {"a root that is a file, a byte longer", R"([1,2,{},{"name":")" + longest_root + R"(r"}])",
         "a root path longer than 65535 bytes"},
    };
    for (const auto& c : cases) {
        auto tree = import_text(c.text);
        if (c.problem.empty()) {
            ASSERT_TRUE(tree.has_value()) << c.label << ": " << tree.error();
            EXPECT_EQ(tree->size(), c.label == "the longest name" ? 2u : 1u) << c.label;
        } else {
            ASSERT_FALSE(tree.has_value()) << c.label;
            EXPECT_NE(tree.error().find(c.problem), std::string::npos) << c.label << ": " << tree.error();
        }
    }
}

// Folders `depth` deep with names of 200 bytes; in the deepest, `siblings` files and as many
// folders, all marked unreadable (or all readable).
std::string deep_file(std::size_t depth, std::size_t siblings, bool unreadable) {
    std::string text = R"([1,2,{},[{"name":"/r"})";
    for (std::size_t level = 0; level < depth; ++level)
        text += R"(,[{"name":")" + std::string(200, static_cast<char>('a' + level % 26)) + "\"}";
    const std::string mark = unreadable ? "true" : "false";
    // Each round adds a file and then a folder, so the errors arrive as f0, d0, f1, d1 and so on.
    // The unreadable files give errors but no nodes.
    for (std::size_t i = 0; i < siblings; ++i) {
        text += R"(,{"name":"f)" + std::to_string(i) + R"(","asize":1,"read_error":)" + mark + "}";
        text += R"(,[{"name":"d)" + std::to_string(i) + R"(","read_error":)" + mark + "}]";
    }
    // One bracket for each nested folder, one for the root, and the last for the top-level array.
    return text + std::string(depth + 1, ']') + "]";
}

TEST(ScanFileReader, ADeepFilesErrorsAndEventsStayProportionalToIt) {
    constexpr std::size_t depth = 400, siblings = 400;
    const std::string text = deep_file(depth, siblings, true);
    std::size_t progress = 0, errors = 0, carried = 0;  // bytes of the events' paths and messages
    auto tree = import_text(text, [&](const ScanEvent& e) {
        // The comma operator keeps both steps under the one `if`.
        if (const auto* p = std::get_if<event::Progress>(&e)) ++progress, carried += p->current_path.size();
        if (const auto* error = std::get_if<event::Error>(&e)) ++errors, carried += error->path.size() + error->message.size();
    });
    ASSERT_TRUE(tree.has_value()) << tree.error();
    const auto readable = import_text(deep_file(depth, siblings, false));
    ASSERT_TRUE(readable.has_value()) << readable.error();

    // Every error is kept, each in a few bytes rather than a path of 80 KB, and its path is joined
    // when asked.
    ASSERT_EQ(tree->error_count(), 2 * siblings);
    // The text is well under 200 KB, whereas 800 errors that each stored the 80 KB path would take
    // about 64 MB. Comparing with the readable tree takes the cost of the nodes and names out of
    // the sum.
    EXPECT_LT(tree->memory_bytes(), readable->memory_bytes() + text.size());
    // Built with the same formula for the names as deep_file; the two have to change together.
    std::string deepest = "/r";
    for (std::size_t level = 0; level < depth; ++level)
        deepest = testing::below(deepest, std::string(200, static_cast<char>('a' + level % 26)));
    EXPECT_EQ(tree->errors()[0].path, testing::below(deepest, "f0"));
    EXPECT_EQ(tree->errors()[1].path, testing::below(deepest, "d0"));
    EXPECT_EQ(tree->errors().back().path, testing::below(deepest, "d" + std::to_string(siblings - 1)));
    EXPECT_EQ(tree->marks(tree->size() - 1), node_mark::read_error | node_mark::incomplete_below);

    // The events carry at most the file's size in progress and the file's size and 1 MiB in
    // errors, and still tell of both.
    EXPECT_LE(carried, 2 * text.size() + (std::size_t{1} << 20));
    // Sending nothing would meet the bound above, so both kinds of event have to appear at least
    // once.
    EXPECT_GT(progress, 0u);
    EXPECT_GT(errors, 0u);
}

TEST(ScanFileReader, AFlatFoldersProgressComesEvery4096Entries) {
    std::string text = R"([1,2,{},[{"name":"/r"})";
    for (int i = 0; i < 10000; ++i) text += R"(,{"name":"file)" + std::to_string(i) + R"(","asize":1})";
    text += "]]";
    std::vector<std::uint64_t> counts;
    auto tree = import_text(text, [&](const ScanEvent& e) {
        if (const auto* p = std::get_if<event::Progress>(&e)) counts.push_back(p->entries_scanned);
    });
    ASSERT_TRUE(tree.has_value()) << tree.error();
    // 10000 entries pass two multiples of 4096; the third, 12288, is not reached, and the
    // remaining 1808 entries get no progress event of their own.
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{4096, 8192}));
}

TEST(ScanTree, ArrangeNumbersDepthFirstEntriesAsTheWalkerDoes) {
    // Arrival order: r, a, d1, d1/x, d1/y, b, d2, d2/z
    ScanTree tree("/r");
    // The root goes in first, as node 0; append_node then takes nodes whose siblings need not be
    // adjacent, which arrange() puts right.
    tree.push_node("r", std::nullopt, NodeKind::directory, 0, std::nullopt);
    tree.append_node("a", 0, NodeKind::file, 1, std::nullopt);
    const auto d1 = tree.append_node("d1", 0, NodeKind::directory, 0, std::nullopt);
    tree.append_node("x", d1, NodeKind::file, 2, std::nullopt);
    tree.append_node("y", d1, NodeKind::file, 3, std::nullopt);
    tree.add_mark(d1, node_mark::read_error);
    tree.append_node("b", 0, NodeKind::file, 4, std::nullopt);
    const auto d2 = tree.append_node("d2", 0, NodeKind::directory, 0, std::nullopt);
    tree.append_node("z", d2, NodeKind::file, 5, std::nullopt);
    // Ids returned by append_node are not to be used after this: "d2" arrived as 6 and is now 4.
    // The totals are worked out afterwards, on the final numbering.
    tree.arrange();
    tree.finalize_all();
    const std::vector<std::string> names{"r", "a", "d1", "b", "d2", "x", "y", "z"};
    // The root's 0 is a filler: the loop checks parents from node 1 on.
    const std::vector<std::uint32_t> parents{0, 0, 0, 0, 0, 2, 2, 4};
    for (std::uint32_t id = 0; id < names.size(); ++id) {
        EXPECT_EQ(tree.name(id), names[id]);
        if (id > 0) {
            EXPECT_EQ(tree.node(id).parent, parents[id]) << names[id];
        }
    }
    // The children of a folder lie in a row, so the first id and the count describe them: "x" and
    // "y" are 5 and 6.
    EXPECT_EQ(tree.node(2).first_child, 5u);
    EXPECT_EQ(tree.node(2).child_count, 2u);
    // Only the read error was set, before arrange(); the other mark is added in finishing the
    // tree.
    EXPECT_EQ(tree.marks(2), node_mark::read_error | node_mark::incomplete_below);
    EXPECT_EQ(tree.logical_bytes(0), 15u);
    EXPECT_EQ(tree.node_path(7).value(), testing::below("/r", "d2/z"));
}

TEST(ScanTree, ArrangeGivesTheWalkersOrderWhateverTheArrivalOrder) {
    // Arrival order: r, A, B, A/C, B/fb, A/C/fc, fr: the directories arrive in another order
    // than the walker's (r, A, C, B).
    ScanTree tree("/r");
    tree.push_node("r", std::nullopt, NodeKind::directory, 0, std::nullopt);
    const auto a = tree.append_node("A", 0, NodeKind::directory, 0, std::nullopt);
    const auto b = tree.append_node("B", 0, NodeKind::directory, 0, std::nullopt);
    const auto c = tree.append_node("C", a, NodeKind::directory, 0, std::nullopt);
    tree.append_node("fb", b, NodeKind::file, 1, std::nullopt);
    tree.append_node("fc", c, NodeKind::file, 2, std::nullopt);
    tree.append_node("fr", 0, NodeKind::file, 4, std::nullopt);
    // Set under the arrival id of "C", 3, and looked up below under its final id, 4: the marks
    // have to move with their nodes.
    tree.add_mark(c, node_mark::other_filesystem);
    // The root's children get 1 to 3; then each folder's content follows, going down before going
    // on to the next sibling: "C" in "A" is 4, "fc" in "C" is 5, and only then "fb" in "B" is 6,
    // although "fb" arrived before "fc".
    tree.arrange();
    tree.finalize_all();
    const std::vector<std::string> names{"r", "A", "B", "fr", "C", "fc", "fb"};
    const std::vector<std::uint32_t> parents{0, 0, 0, 0, 1, 4, 2};
    for (std::uint32_t id = 0; id < names.size(); ++id) {
        EXPECT_EQ(tree.name(id), names[id]);
        if (id > 0) {
            EXPECT_EQ(tree.node(id).parent, parents[id]) << names[id];
        }
    }
    EXPECT_EQ(tree.node(4).first_child, 5u);
    EXPECT_EQ(tree.node(2).first_child, 6u);
    EXPECT_EQ(tree.marks(4), node_mark::other_filesystem);
    // "A" has no file of its own, so its 2 bytes come from "fc", two levels down. With 1 from "fb"
    // and 4 from "fr" the root has 7.
    EXPECT_EQ(tree.logical_bytes(1), 2u);
    EXPECT_EQ(tree.logical_bytes(0), 7u);
    EXPECT_EQ(tree.node_path(5).value(), testing::below("/r", "A/C/fc"));
}

}  // namespace
}  // namespace corvane
