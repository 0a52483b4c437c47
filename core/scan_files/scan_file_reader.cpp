#include "core/scan_files/scan_file_reader.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <vector>

#include <rapidjson/allocators.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "core/platform/platform_path.hpp"
#include "core/records/saturating.hpp"
#include "core/records/text.hpp"
#include "core/scan_files/import_events.hpp"
#include "core/scan_files/scan_file_input.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t max_nodes = std::numeric_limits<std::uint32_t>::max() - 1;
constexpr std::string_view unreadable_message = "could not be read when the scan file was made";
// Of a key, enough to tell the fields read ("read_error" is the longest) from every other.
constexpr std::size_t kept_key_bytes = 16;

using detail::BlockInput;
using detail::ImportEvents;
using detail::StringCapture;

enum class Field : std::uint8_t {
    ignored, name, asize, dsize, mode, read_error, excluded, notreg, dev, ino, nlink, hlnkc, unfinished
};

Field field_of(std::string_view key) {
    if (key == "name") return Field::name;
    if (key == "asize") return Field::asize;
    if (key == "dsize") return Field::dsize;
    if (key == "mode") return Field::mode;
    if (key == "read_error") return Field::read_error;
    if (key == "excluded") return Field::excluded;
    if (key == "notreg") return Field::notreg;
    if (key == "dev") return Field::dev;
    if (key == "ino") return Field::ino;
    if (key == "nlink") return Field::nlink;
    if (key == "hlnkc") return Field::hlnkc;
    if (key == "unfinished") return Field::unfinished;
    return Field::ignored;
}

std::string_view field_name(Field field) {
    switch (field) {
        case Field::name: return "name";
        case Field::asize: return "asize";
        case Field::dsize: return "dsize";
        case Field::mode: return "mode";
        case Field::read_error: return "read_error";
        case Field::excluded: return "excluded";
        case Field::notreg: return "notreg";
        case Field::dev: return "dev";
        case Field::ino: return "ino";
        case Field::nlink: return "nlink";
        case Field::hlnkc: return "hlnkc";
        case Field::unfinished: return "unfinished";
        case Field::ignored: break;
    }
    return "field";
}

// The reason an "excluded" value gives: "otherfs" (also spelt "othfs") and "frmlnk" another file
// system, "kernfs" a kernel one, "pattern" and anything else an exclusion.
SkipReason excluded_reason(std::string_view value) {
    if (value == "otherfs" || value == "othfs" || value == "frmlnk") return SkipReason::other_filesystem;
    if (value == "kernfs") return SkipReason::kernel_filesystem;
    return SkipReason::excluded;
}

// A name as shown in a message: text, and not too long.
std::string shown_name(std::string_view raw) {
    std::string text = lossy_utf8(raw.substr(0, 64));
    if (raw.size() > 64) text += "…";
    return text;
}

// The info object being read.
struct Info {
    std::string name;
    bool has_name = false;
    std::uint64_t asize = 0;
    std::optional<std::uint64_t> dsize;
    std::optional<std::uint64_t> mode;
    bool read_error = false, notreg = false, hlnkc = false, unfinished = false;
    SkipReason excluded = SkipReason::none;
    std::optional<std::uint64_t> dev, ino;
    std::uint64_t nlink = 0;

    void clear() {
        name.clear();
        has_name = false;
        asize = 0;
        dsize.reset();
        mode.reset();
        read_error = notreg = hlnkc = unfinished = false;
        excluded = SkipReason::none;
        dev.reset();
        ino.reset();
        nlink = 0;
    }
};

class Importer : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Importer>, public detail::StringNeeds {
public:
    Importer(const CancelFlag* cancel, const ProgressSink& sink, const BlockInput& input, const StringCapture& strings)
        : cancel_(cancel), events_(sink), input_(input), strings_(strings) {}

    // Of a name, all of it up to the longest allowed; of a key, enough to know it; of any other
    // string nothing.
    std::size_t bytes_of_next_string() const override {
        if (skip_ > 0) return 0;
        if (expect_ == Expect::key) return kept_key_bytes;
        if (expect_ == Expect::value && field_ == Field::name) return name_limit();
        if (expect_ == Expect::value && field_ == Field::excluded) return kept_key_bytes;
        return 0;
    }

    bool Null() { return scalar("null", [](Info&, Field) { return false; }); }
    bool Bool(bool value) {
        return scalar(value ? "true" : "false", [value](Info& info, Field field) {
            switch (field) {
                case Field::read_error: info.read_error = value; return true;
                case Field::notreg: info.notreg = value; return true;
                case Field::excluded: info.excluded = value ? SkipReason::excluded : SkipReason::none; return true;
                case Field::hlnkc: info.hlnkc = value; return true;
                case Field::unfinished: info.unfinished = value; return true;
                default: return false;
            }
        });
    }
    bool Int(int value) { return Int64(value); }
    bool Uint(unsigned value) { return Uint64(value); }
    bool Int64(std::int64_t value) {
        if (value >= 0) return Uint64(static_cast<std::uint64_t>(value));
        return number(std::nullopt, true, std::to_string(value));
    }
    bool Uint64(std::uint64_t value) { return number(value, false, {}); }
    bool Double(double value) {
        if (value < 0) return number(std::nullopt, true, "a negative number");
        if (value != std::floor(value)) return number(std::nullopt, false, "a fraction");
        // Beyond the 64-bit range a size saturates, as every sum does.
        const std::uint64_t whole = value >= 18446744073709551615.0 ? max_u64 : static_cast<std::uint64_t>(value);
        return number(whole, false, {});
    }
    // The string's kept bytes are the capture's: RapidJSON's length is that of the kept part.
    bool String(const char*, rapidjson::SizeType, bool) {
        if (skip_ > 0) return true;
        if (expect_ == Expect::value) {
            expect_ = Expect::key;
            switch (field_) {
                case Field::name:
                    if (!strings_.whole()) return fail(name_too_long());
                    info_.name.assign(strings_.kept());
                    info_.has_name = true;
                    return true;
                case Field::excluded: info_.excluded = excluded_reason(strings_.whole() ? strings_.kept() : ""); return true;
                case Field::ignored: return true;
                default: return fail("`" + std::string(field_name(field_)) + "` is a string, not a number");
            }
        }
        return scalar("a string", [](Info&, Field) { return false; });
    }

    bool StartObject() {
        if (skip_ > 0) return deeper();
        switch (expect_) {
            case Expect::metadata: return start_skip(Expect::root);
            case Expect::info:
            case Expect::element:
            case Expect::root:
                directory_info_ = expect_ == Expect::info;
                root_entry_ = expect_ == Expect::root || (directory_info_ && frames_.empty());
                info_.clear();
                expect_ = Expect::key;
                return true;
            case Expect::value: return container_value();
            default: return unexpected_value("an object");
        }
    }
    bool Key(const char*, rapidjson::SizeType, bool) {
        if (skip_ > 0) return true;
        field_ = strings_.whole() ? field_of(strings_.kept()) : Field::ignored;
        expect_ = Expect::value;
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        if (skip_ > 0) return shallower();
        return record_entry();
    }
    bool StartArray() {
        if (skip_ > 0) return deeper();
        switch (expect_) {
            case Expect::top_array: expect_ = Expect::major; return true;
            case Expect::metadata: return start_skip(Expect::root);
            case Expect::root:
            case Expect::element:
                if (frames_.size() >= max_scan_file_depth) {
                    return fail("folders nested deeper than " + std::to_string(max_scan_file_depth) + " levels");
                }
                expect_ = Expect::info;
                return true;
            case Expect::value: return container_value();
            default: return unexpected_value("an array");
        }
    }
    bool EndArray(rapidjson::SizeType) {
        if (skip_ > 0) return shallower();
        switch (expect_) {
            case Expect::element:
                path_.resize(frames_.back().path_length);
                frames_.pop_back();
                expect_ = frames_.empty() ? Expect::top_end : Expect::element;
                return true;
            case Expect::top_end: expect_ = Expect::done; return true;
            case Expect::info: return fail("a folder's array without its info object");
            case Expect::major:
            case Expect::minor:
            case Expect::metadata:
            case Expect::root: return fail("the file ends its top-level array before the root folder");
            default: return fail("unexpected end of an array");
        }
    }

    // After parsing: the finished tree, or the reason it was refused.
    bool cancelled() const { return cancelled_; }
    // Whether the file is of a walk that was cancelled (it marks folders unfinished).
    bool partial() const { return partial_; }
    // True when some entry is a path of a file with several links.
    bool links() const { return links_; }
    bool done() const { return expect_ == Expect::done; }
    const std::string& problem() const { return problem_; }
    std::optional<ScanTree>& tree() { return tree_; }
    const ImportEvents& events() const { return events_; }
    // What the reading holds besides the tree and the input: the folder's path, the name and the
    // folders' stack. They only grow, so this is also the most they held.
    std::size_t memory_bytes() const {
        return path_.capacity() + entry_path_.capacity() + info_.name.capacity() + frames_.capacity() * sizeof(Frame);
    }

private:
    enum class Expect : std::uint8_t {
        top_array, major, minor, metadata, root, top_end, done,
        info,     // the first element of a folder's array: its info object
        key,      // inside an info object
        value,    // the value of `field_`
        element,  // inside a folder's array, after its info object
    };
    struct Frame {
        std::uint32_t node;
        std::size_t path_length;  // of path_ before this folder was entered
        std::uint64_t device;     // its "dev", or its parent's: the device of its entries' inodes
    };

    bool fail(std::string problem) {
        problem_ = std::move(problem);
        return false;
    }

    bool deeper() {
        if (++skip_ > max_scan_file_depth) return fail("values nested deeper than " + std::to_string(max_scan_file_depth) + " levels");
        return true;
    }
    bool shallower() {
        if (--skip_ == 0) expect_ = after_skip_;
        return true;
    }
    bool start_skip(Expect after) {
        after_skip_ = after;
        skip_ = 0;
        return deeper();
    }
    bool container_value() {
        if (field_ != Field::ignored) return fail("`" + std::string(field_name(field_)) + "` holds a container");
        return start_skip(Expect::key);
    }

    bool unexpected_value(std::string_view what) {
        switch (expect_) {
            case Expect::top_array: return fail("not a scan file: the top level is " + std::string(what) + ", not an array");
            case Expect::root: return fail("the root is " + std::string(what) + ", not a folder or an entry");
            case Expect::top_end: return fail("more values after the root folder");
            case Expect::info: return fail("a folder's array starts with " + std::string(what) + ", not its info object");
            default: return fail("expected an entry, found " + std::string(what));
        }
    }

    template <class Apply>
    bool scalar(std::string_view shown, Apply apply) {
        if (skip_ > 0) return true;
        switch (expect_) {
            case Expect::metadata: expect_ = Expect::root; return true;
            case Expect::value:
                expect_ = Expect::key;
                if (field_ == Field::ignored || apply(info_, field_)) return true;
                return fail("`" + std::string(field_name(field_)) + "` has the wrong type (" + std::string(shown) + ")");
            case Expect::major:
            case Expect::minor: return fail("not a scan file: its version is " + std::string(shown) + ", not a number");
            default: return unexpected_value(shown);
        }
    }

    // A number: `value` when it is a whole number that is not negative, else `shown` tells it.
    bool number(std::optional<std::uint64_t> value, bool negative, std::string_view shown) {
        if (skip_ > 0) return true;
        switch (expect_) {
            case Expect::major:
                if (value != 1u) return fail("unsupported major version " + (value ? std::to_string(*value) : std::string(shown)) + " (only 1 is read)");
                expect_ = Expect::minor;
                return true;
            case Expect::minor:
                if (!value) return fail("the minor version is " + std::string(shown) + ", not a whole number");
                expect_ = Expect::metadata;
                return true;
            case Expect::metadata: expect_ = Expect::root; return true;
            case Expect::value:
                expect_ = Expect::key;
                switch (field_) {
                    case Field::asize:
                    case Field::dsize:
                        if (negative) return fail("negative size " + std::string(shown) + " in `" + std::string(field_name(field_)) + "`");
                        if (!value) return fail("size " + std::string(shown) + " in `" + std::string(field_name(field_)) + "` is not a whole number");
                        if (field_ == Field::asize) {
                            info_.asize = *value;
                        } else {
                            info_.dsize = *value;
                        }
                        return true;
                    case Field::mode:
                        if (value) info_.mode = *value;
                        return true;
                    case Field::dev:
                        if (value) info_.dev = *value;
                        return true;
                    case Field::ino:
                        if (value) info_.ino = *value;
                        return true;
                    case Field::nlink:
                        if (value) info_.nlink = *value;
                        return true;
                    case Field::ignored: return true;
                    default: return fail("`" + std::string(field_name(field_)) + "` is a number");
                }
            default: return unexpected_value("a number");
        }
    }

    std::size_t name_limit() const { return root_entry_ ? max_scan_file_root_bytes : max_scan_file_name_bytes; }
    std::string name_too_long() const {
        return (root_entry_ ? "a root path longer than " : "a name longer than ") + std::to_string(name_limit()) + " bytes";
    }

    std::optional<std::string> name_problem(std::string_view name, bool root) const {
        if (!info_.has_name) return "an entry without a name";
        if (name.empty()) return "an entry with an empty name";
        if (name.find('\0') != std::string_view::npos) return "the name \"" + shown_name(name) + "\" holds a NUL character";
        if (root) return std::nullopt;
        if (name.find('/') != std::string_view::npos) return "the name \"" + shown_name(name) + "\" holds a '/'";
        if (name == "." || name == "..") return "the name \"" + std::string(name) + "\" is not allowed";
        return std::nullopt;
    }

    NodeKind kind_of_entry() const {
        if (directory_info_) return NodeKind::directory;
        if (info_.mode) {
            switch (*info_.mode & 0170000) {
                case 0120000: return NodeKind::symlink;
                case 0040000: return NodeKind::directory;
                case 0100000: return NodeKind::file;
                default: return NodeKind::other;
            }
        }
        // Without a mode, a special file with a length is a link (the length of its target);
        // devices, pipes and sockets have none.
        if (info_.notreg) return info_.asize > 0 ? NodeKind::symlink : NodeKind::other;
        if (info_.excluded != SkipReason::none) return NodeKind::other;
        return NodeKind::file;
    }

    bool needs_separator() const { return !path_.empty() && !is_path_separator(path_.back()); }
    // The length of the path of the entry `name` of the folder being read, joined as the tree
    // joins paths (of the folder itself when `name` is empty), without building it.
    std::size_t path_length(std::string_view name) const {
        return name.empty() ? path_.size() : path_.size() + (needs_separator() ? 1 : 0) + name.size();
    }
    const std::string& path_of(std::string_view name) {
        if (name.empty()) return path_;
        entry_path_ = path_;
        if (needs_separator()) entry_path_ += path_separator;
        entry_path_ += name;
        return entry_path_;
    }

    // Paths are built only for the events sent.
    void report_progress(bool folder, std::string_view name) {
        if (events_.progress_due(entries_, folder, path_length(name), input_.Tell()))
            events_.progress(entries_, bytes_, path_of(name), input_.Tell());
    }
    void report_unreadable(std::string_view name) {
        if (events_.error_due(path_length(name), unreadable_message, input_.Tell()))
            events_.error(path_of(name), unreadable_message);
    }

    bool record_entry() {
        const bool root = root_entry_;
        if (auto problem = name_problem(info_.name, root)) return fail(std::move(*problem));
        const NodeKind kind = kind_of_entry();
        const std::uint64_t logical = kind == NodeKind::file ? info_.asize : 0;
        const std::optional<std::uint64_t> allocated = kind == NodeKind::symlink ? std::nullopt : info_.dsize;
        if (root) {
            tree_.emplace(info_.name);
            tree_->push_node(root_name(tree_->root()), std::nullopt, kind, logical, allocated);
            path_ = tree_->root();
            events_.send(event::Started{tree_->root()});
            mark(ScanTree::root_id, {});
            return opened(ScanTree::root_id, path_.size());
        }
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            cancelled_ = true;
            return false;
        }
        if (info_.read_error && kind != NodeKind::directory && !directory_info_) {
            // An entry that could not be read keeps no node, as in a walk: its folder and name, and
            // the folder is marked as not read completely (written so, it reads back so).
            tree_->add_entry_error(frames_.back().node, info_.name, unreadable_message);
            tree_->add_mark(frames_.back().node, node_mark::read_error);
            report_unreadable(info_.name);
            expect_ = Expect::element;
            return true;
        }
        if (tree_->size() >= max_nodes) return fail("more entries than a scan can hold");
        const std::uint32_t id = tree_->append_node(info_.name, frames_.back().node, kind, logical, allocated);
        ++entries_;
        bytes_ = saturating_add(bytes_, logical);
        report_progress(directory_info_, info_.name);
        mark(id, info_.name);
        if (!directory_info_) {
            expect_ = Expect::element;
            return true;
        }
        const std::size_t length = path_.size();
        if (needs_separator()) path_ += path_separator;
        path_ += info_.name;
        return opened(id, length);
    }

    // `name` is the entry's in the folder being read; empty for the root.
    void mark(std::uint32_t id, std::string_view name) {
        if (info_.excluded != SkipReason::none) tree_->add_mark(id, mark_of(info_.excluded));
        if (info_.hlnkc && info_.ino && kind_of_entry() != NodeKind::directory) {
            const std::uint64_t device = info_.dev.value_or(frames_.empty() ? 0 : frames_.back().device);
            const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(info_.nlink, UINT32_MAX));
            tree_->set_link(id, LinkRecord{device, *info_.ino, count, std::nullopt});
            links_ = true;
        }
        // A folder a cancelled walk left unfinished: the scan written was partial.
        if (info_.unfinished && directory_info_) {
            tree_->add_mark(id, node_mark::unfinished);
            partial_ = true;
        }
        if (info_.read_error) {
            tree_->add_mark(id, node_mark::read_error);
            tree_->add_node_error(id, unreadable_message);
            report_unreadable(name);
        }
    }

    // The info object was a folder's (or the root entry's): its entries follow, if any.
    bool opened(std::uint32_t id, std::size_t path_length) {
        if (!directory_info_) {
            expect_ = Expect::top_end;  // a root that is not a folder
            return true;
        }
        const std::uint64_t inherited = frames_.empty() ? 0 : frames_.back().device;
        frames_.push_back({id, path_length, info_.dev.value_or(inherited)});
        expect_ = Expect::element;
        return true;
    }

    const CancelFlag* cancel_;
    ImportEvents events_;
    const BlockInput& input_;
    const StringCapture& strings_;
    std::optional<ScanTree> tree_;
    std::vector<Frame> frames_;
    std::string path_;        // of the folder being read, built from the root's path and names
    std::string entry_path_;  // of the entry of the last event
    Info info_;
    Field field_ = Field::ignored;
    Expect expect_ = Expect::top_array;
    Expect after_skip_ = Expect::top_array;
    std::size_t skip_ = 0;  // depth inside a value that is read past
    bool directory_info_ = false;
    bool root_entry_ = false;
    bool cancelled_ = false;
    bool partial_ = false;
    bool links_ = false;
    std::uint64_t entries_ = 0;
    std::uint64_t bytes_ = 0;
    std::string problem_;
};

std::string at_byte(const std::string& problem, std::size_t offset) {
    return problem + " at byte " + std::to_string(offset);
}

// A known binary form, told apart by its first bytes, or nothing.
std::optional<std::string> binary_problem(std::string_view head) {
    if (head.starts_with("\x28\xB5\x2F\xFD")) return "a compressed scan file (zstd): decompress it first";
    if (head.starts_with("\xBF" "ncduEX")) return "a binary scan file: only the JSON form is read";
    return std::nullopt;
}

// RapidJSON's stack allocator, noting the most it asked for: the parser's part of what a read holds.
class CountingAllocator : public rapidjson::CrtAllocator {
public:
    void* Malloc(std::size_t size) {
        note(size);
        return CrtAllocator::Malloc(size);
    }
    void* Realloc(void* original, std::size_t original_size, std::size_t new_size) {
        note(new_size);
        return CrtAllocator::Realloc(original, original_size, new_size);
    }
    std::size_t peak() const { return peak_; }

private:
    void note(std::size_t size) { peak_ = std::max(peak_, size); }
    std::size_t peak_ = 0;
};

using ScanFileReader = rapidjson::GenericReader<detail::ScanFileText, rapidjson::UTF8<>, CountingAllocator>;

std::string parse_problem(const ScanFileReader& reader, const BlockInput& input) {
    const std::size_t offset = reader.GetErrorOffset();
    if (reader.GetParseErrorCode() == rapidjson::kParseErrorDocumentEmpty) return at_byte("the file is empty", offset);
    // Every byte was taken and the parser wanted more: the file was cut, even inside an escape
    // (whose error RapidJSON places at its backslash).
    if (input.at_end()) return at_byte("the file ends before the scan does (cut off?)", input.Tell());
    std::string reason = rapidjson::GetParseError_En(reader.GetParseErrorCode());
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return at_byte("not valid JSON: " + reason, offset);
}

}  // namespace

std::expected<ScanTree, std::string> read_scan_file(std::istream& in, const CancelFlag* cancel, const ProgressSink& sink,
                                                    ScanFileReadMemory* memory) {
    StringCapture strings(max_scan_file_root_bytes);
    BlockInput input(in, strings);
    if (auto problem = binary_problem(input.head())) return std::unexpected(at_byte(*problem, 0));
    Importer importer(cancel, sink, input, strings);
    input.set_string_needs(importer);
    CountingAllocator stack_memory;
    ScanFileReader reader(&stack_memory);
    // In situ: every string goes to the capture as it is decoded, never whole onto the parser's stack.
    const auto result = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag>(input, importer);
    if (memory) {
        memory->peak_bytes = input.memory_bytes() + strings.memory_bytes() + stack_memory.peak() + importer.memory_bytes();
    }
    if (importer.cancelled()) {
        ScanTree tree = std::move(*importer.tree());
        tree.arrange();
        if (importer.links()) tree.count_links_once();
        tree.finalize_all();
        tree.set_cancelled(true);
        const ScanSummary summary = tree.summary();
        if (sink) sink(event::Cancelled{summary});
        return tree;
    }
    if (!importer.problem().empty()) return std::unexpected(at_byte(importer.problem(), reader.GetErrorOffset()));
    if (result.IsError()) return std::unexpected(parse_problem(reader, input));
    if (in.bad()) return std::unexpected(at_byte("reading the file failed", input.Tell()));
    if (!importer.done() || !importer.tree()) return std::unexpected(at_byte("the file holds no scan", input.Tell()));
    ScanTree tree = std::move(*importer.tree());
    tree.arrange();
    // A file's paths marked as hard links count once, as the tools that write them count them.
    if (importer.links()) tree.count_links_once();
    tree.finalize_all();
    tree.set_cancelled(importer.partial());
    const ScanSummary summary = tree.summary();
    if (sink) sink(event::Completed{summary});
    return tree;
}

std::expected<ScanTree, std::string> read_scan_file(const std::filesystem::path& path, const CancelFlag* cancel,
                                                    const ProgressSink& sink) {
    if (path == "-") return read_scan_file(std::cin, cancel, sink);
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int code = errno;
        return std::unexpected("cannot open " + lossy_utf8(path.string()) + ": " +
                               (code != 0 ? os_error_text(code) : std::string("unknown error")));
    }
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return std::unexpected(lossy_utf8(path.string()) + " is a folder, not a scan file");
    return read_scan_file(in, cancel, sink);
}

}  // namespace corvane
