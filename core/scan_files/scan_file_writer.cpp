#include "core/scan_files/scan_file_writer.hpp"

#include <charconv>
#include <vector>

namespace corvane {
namespace {

constexpr std::size_t flush_at = 1 << 20;
// The type bits of a symbolic link's mode; the only mode a scan writes, so that a reader can
// tell links from other special files.
constexpr std::uint64_t symlink_mode = 0120000;
// The type bits of a folder's and a file's mode, written for rows kept without being entered, so
// that their kind comes back: readers take an entry marked excluded for a special file otherwise.
constexpr std::uint64_t directory_mode = 0040000;
constexpr std::uint64_t file_mode = 0100000;

void append_number(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

bool needs_escape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\' || byte == 0x7F; }

// Whether the file lists the entry's contents after its info: a directory the walk entered. Any
// other entry is written whole by write_entry (a folder kept without being entered as a plain
// "{info}": readers give a folder's array a size of its own).
bool lists_contents(const ScanTree& tree, std::uint32_t id) {
    return tree.kind(id) == NodeKind::directory && !(tree.marks(id) & node_mark::skipped);
}

}  // namespace

void append_json_name(std::string& out, std::string_view raw) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const auto byte = static_cast<unsigned char>(raw[i]);
        if (!needs_escape(byte)) continue;
        out.append(raw.substr(run, i - run));
        run = i + 1;
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[byte >> 4];
                out += hex[byte & 0xF];
        }
    }
    out.append(raw.substr(run));
    out += '"';
}

ScanFileWriter::ScanFileWriter(ByteSink& out, std::time_t timestamp) : out_(out) {
    buffer_.reserve(flush_at + 64 * 1024);
    buffer_ += "[1,2,{\"progname\":\"corvane\",\"progver\":\"" CORVANE_VERSION "\",\"timestamp\":";
    append_number(buffer_, timestamp > 0 ? static_cast<std::uint64_t>(timestamp) : 0);
    buffer_ += '}';
}

void ScanFileWriter::write_info(const ScanTree& tree, std::uint32_t id) {
    const NodeView node = tree.node(id);
    buffer_ += "{\"name\":";
    append_json_name(buffer_, id == ScanTree::root_id ? std::string_view(tree.root()) : node.name);
    if (node.own_logical_bytes != 0 && node.kind == NodeKind::file) {
        buffer_ += ",\"asize\":";
        append_number(buffer_, node.own_logical_bytes);
    }
    if (node.own_allocated_bytes) {
        buffer_ += ",\"dsize\":";
        append_number(buffer_, *node.own_allocated_bytes);
    }
    const std::uint8_t marks = tree.marks(id);
    const bool skipped = (marks & node_mark::skipped) != 0;
    if (node.kind == NodeKind::symlink || (skipped && (node.kind == NodeKind::directory || node.kind == NodeKind::file))) {
        buffer_ += ",\"mode\":";
        append_number(buffer_, node.kind == NodeKind::symlink ? symlink_mode
                               : node.kind == NodeKind::directory ? directory_mode
                                                                  : file_mode);
    }
    if (node.kind == NodeKind::symlink || node.kind == NodeKind::other) buffer_ += ",\"notreg\":true";
    if (marks & node_mark::read_error) buffer_ += ",\"read_error\":true";
    // Our own key, which other readers pass over: a cancelled walk's folder left unfinished.
    if ((marks & node_mark::unfinished) && node.kind == NodeKind::directory) buffer_ += ",\"unfinished\":true";
    switch (skip_reason_of(marks)) {
        case SkipReason::none: break;
        case SkipReason::excluded: buffer_ += ",\"excluded\":\"pattern\""; break;
        case SkipReason::kernel_filesystem: buffer_ += ",\"excluded\":\"kernfs\""; break;
        case SkipReason::other_filesystem:
        case SkipReason::network_filesystem: buffer_ += ",\"excluded\":\"otherfs\""; break;
    }
    // Every path of a file with several links, with its identity, so that readers count the file
    // once; only where the scan counted it once (otherwise every path counts, for readers too).
    const LinkRecord* link = tree.links_counted_once() ? tree.link(id) : nullptr;
    if (link && node.kind != NodeKind::directory) {
        // The device the inode number belongs to, as readers take it for the identity.
        buffer_ += ",\"dev\":";
        append_number(buffer_, link->device);
        buffer_ += ",\"ino\":";
        append_number(buffer_, link->inode);
        if (link->count > 0) {
            buffer_ += ",\"nlink\":";
            append_number(buffer_, link->count);
        }
        buffer_ += ",\"hlnkc\":true";
    }
    buffer_ += '}';
}

void ScanFileWriter::open_directory(const ScanTree& tree, std::uint32_t id) {
    // Every element follows another one: the metadata, or the directory's own info object.
    buffer_ += ",\n[";
    write_info(tree, id);
    ++open_directories_;
    flush_when_full();
}

void ScanFileWriter::write_entry(const ScanTree& tree, std::uint32_t id) {
    if (tree.kind(id) == NodeKind::directory && !(tree.marks(id) & node_mark::skipped)) {
        open_directory(tree, id);
        close_directory();
        return;
    }
    buffer_ += ",\n";
    write_info(tree, id);
    flush_when_full();
}

void ScanFileWriter::close_directory() {
    if (open_directories_ == 0) return;
    --open_directories_;
    buffer_ += ']';
}

void ScanFileWriter::flush_when_full() {
    if (buffer_.size() < flush_at) return;
    if (!failed_ && !out_.write(buffer_)) failed_ = true;
    buffer_.clear();
}

bool ScanFileWriter::finish() {
    while (open_directories_ > 0) close_directory();
    buffer_ += "]\n";
    if (!failed_ && !out_.write(buffer_)) failed_ = true;
    buffer_.clear();
    return !failed_;
}

bool write_scan_file(const ScanTree& tree, ByteSink& out) {
    ScanFileWriter writer(out);
    if (tree.size() == 0) return writer.finish();
    if (!lists_contents(tree, ScanTree::root_id)) {
        writer.write_entry(tree, ScanTree::root_id);
        return writer.finish();
    }
    // Depth-first with an explicit stack: each open directory and the next child to write.
    struct Open {
        std::uint32_t next, end;
    };
    std::vector<Open> stack;
    const auto open = [&](std::uint32_t id) {
        writer.open_directory(tree, id);
        const NodeView node = tree.node(id);
        stack.push_back({node.first_child, node.first_child + node.child_count});
    };
    open(ScanTree::root_id);
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.next == top.end) {
            writer.close_directory();
            stack.pop_back();
            continue;
        }
        const std::uint32_t child = top.next++;
        if (lists_contents(tree, child)) {
            open(child);
        } else {
            writer.write_entry(tree, child);
        }
    }
    return writer.finish();
}

void ScanFileExport::directory_listed(const ScanTree& tree, std::uint32_t id) {
    listed_any_ = true;
    writer_.open_directory(tree, id);
    const NodeView node = tree.node(id);
    open_.push_back({node.first_child, node.first_child + node.child_count});
    write_until_next_subdirectory(tree);
}

void ScanFileExport::directory_finished(const ScanTree& tree, std::uint32_t) {
    writer_.close_directory();
    open_.pop_back();
    if (!open_.empty()) write_until_next_subdirectory(tree);
}

void ScanFileExport::write_until_next_subdirectory(const ScanTree& tree) {
    // The walk lists entered subdirectories in this order, so the file keeps the listing order.
    Open& top = open_.back();
    while (top.next < top.end) {
        const std::uint32_t child = top.next++;
        if (lists_contents(tree, child)) return;
        writer_.write_entry(tree, child);
    }
}

bool ScanFileExport::finish(const ScanTree& tree) {
    if (!listed_any_ && tree.size() > 0) writer_.write_entry(tree, ScanTree::root_id);
    return writer_.finish();
}

}  // namespace corvane
