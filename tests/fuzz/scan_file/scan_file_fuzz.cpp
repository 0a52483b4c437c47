// Fuzz target for the scan file reader, in the libFuzzer interface (LLVMFuzzerTestOneInput), so
// any driver can run it: the corpus replay that CTest runs, or the persistent AFL++ driver.
//
// Every input must either be refused with one line that ends in "at byte N", or give a tree that
// comes back the same when it is written as a scan file and read again (but for the errors of
// entries that have no node, which are not written); anything else aborts.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "core/scan_files/scan_file_reader.hpp"
#include "core/scan_files/scan_file_writer.hpp"

namespace {

using namespace corvane;

void require(bool condition) {
    if (!condition) std::abort();
}

struct StringSink final : ByteSink {
    std::string text;
    bool write(std::string_view bytes) override {
        text.append(bytes);
        return true;
    }
};

std::expected<ScanTree, std::string> read_text(std::string text) {
    std::istringstream in(std::move(text));
    return read_scan_file(in);
}

void check_refusal(const std::string& problem) {
    require(!problem.empty() && problem.find('\n') == std::string::npos);
    const std::size_t at = problem.rfind(" at byte ");
    require(at != std::string::npos && at + 9 < problem.size());
    require(problem.find_first_not_of("0123456789", at + 9) == std::string::npos);
}

void check_same(const ScanTree& a, const ScanTree& b) {
    require(a.size() == b.size());
    // Errors of entries without a node (an unreadable file) are not written; the rest must match.
    ScanSummary x_summary = a.summary(), y_summary = b.summary();
    require(y_summary.error_count <= x_summary.error_count);
    x_summary.error_count = y_summary.error_count = 0;
    require(x_summary == y_summary);
    for (std::uint32_t id = 0; id < a.size(); ++id) {
        const NodeView x = a.node(id), y = b.node(id);
        require(x.kind == y.kind && x.name == y.name && x.parent == y.parent && x.child_count == y.child_count);
        require(x.own_logical_bytes == y.own_logical_bytes && x.own_allocated_bytes == y.own_allocated_bytes);
        require(a.marks(id) == b.marks(id));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto tree = read_text(std::string(reinterpret_cast<const char*>(data), size));
    if (!tree) {
        check_refusal(tree.error());
        return 0;
    }
    // Totals hold together: the root counts every node once.
    const NodeView root = tree->node(ScanTree::root_id);
    require(root.file_count + root.directory_count + root.symlink_count <= tree->size());
    StringSink written;
    require(write_scan_file(*tree, written));
    auto again = read_text(written.text);
    require(again.has_value());
    check_same(*tree, *again);
    return 0;
}
