#include "core/scan_files/scan_file_reader.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "core/records/saturating.hpp"
#include "core/records/text.hpp"

namespace corvane {
namespace {

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t max_nodes = std::numeric_limits<std::uint32_t>::max() - 1;
constexpr std::size_t max_name_bytes = 0xFFFF;
constexpr std::string_view unreadable_message = "could not be read when the scan file was made";

// A RapidJSON input stream over a std::istream, read in large blocks. A NUL byte follows the
// data in the buffer, so looking at the next byte needs no bounds check, and the buffer is
// refilled as soon as its last byte is taken: the next byte is always in it until the input
// ends. Runs of plain bytes (whitespace, a string's unescaped text) are handled a block at a
// time rather than byte by byte.
class BlockInput {
public:
    using Ch = char;
    explicit BlockInput(std::istream& in) : in_(in), buffer_(std::make_unique_for_overwrite<char[]>(block_size + 1)) {
        at_ = end_ = buffer_.get();
        refill();
    }

    Ch Peek() const { return *at_; }
    Ch Take() {
        const Ch c = *at_;
        if (at_ != end_ && ++at_ == end_) refill();
        return c;
    }
    std::size_t Tell() const { return consumed_ + static_cast<std::size_t>(at_ - buffer_.get()); }
    bool at_end() const { return at_ == end_; }
    // The first bytes of the input, before anything was taken.
    std::string_view head() const { return {buffer_.get(), std::min<std::size_t>(static_cast<std::size_t>(end_ - at_), 8)}; }

    void skip_whitespace() {
        for (;;) {
            char* p = at_;
            while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') ++p;
            at_ = p;
            if (p != end_ || !refill()) return;
        }
    }
    // Copies the string bytes up to the next quote, backslash or control byte (or the block's
    // end) to `out`, which offers RapidJSON's Push(count).
    template <class Output>
    void copy_plain_run(Output& out) {
        char* p = at_;
        while (plain_string_byte(*p)) ++p;
        const auto length = static_cast<rapidjson::SizeType>(p - at_);
        if (length == 0) return;
        std::memcpy(out.Push(length), at_, length);
        at_ = p;
        if (at_ == end_) refill();
    }

    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    static constexpr std::size_t block_size = 256 * 1024;

    // Which bytes a string copies as they are: not a quote, a backslash or a control byte.
    static constexpr std::array<bool, 256> plain_string_bytes = [] {
        std::array<bool, 256> plain{};
        for (std::size_t c = 0x20; c < plain.size(); ++c) plain[c] = c != '"' && c != '\\';
        return plain;
    }();
    static bool plain_string_byte(char c) { return plain_string_bytes[static_cast<unsigned char>(c)]; }

    // Replaces the block, all of it taken, by the next; false at the end of the input. Kept out
    // of line so that taking a byte stays small enough to inline.
    [[gnu::noinline]] bool refill() {
        consumed_ += static_cast<std::size_t>(end_ - buffer_.get());
        std::size_t size = 0;
        if (in_) {
            in_.read(buffer_.get(), static_cast<std::streamsize>(block_size));
            size = static_cast<std::size_t>(in_.gcount());
        }
        at_ = buffer_.get();
        end_ = at_ + size;
        *end_ = '\0';
        return size != 0;
    }

    std::istream& in_;
    std::unique_ptr<char[]> buffer_;  // only what the input fills is ever touched
    char* at_ = nullptr;
    char* end_ = nullptr;
    std::size_t consumed_ = 0;
};

// Found by RapidJSON's unqualified call for this stream, in place of its byte-by-byte loop.
void SkipWhitespace(BlockInput& in) { in.skip_whitespace(); }

// The file's text as the reader takes it: UTF-8 as far as it is valid, but copied through
// without decoding, so that every name keeps its exact bytes.
struct ScanFileText : rapidjson::UTF8<char> {};

}  // namespace
}  // namespace corvane

// How RapidJSON copies a string's unescaped bytes from a scan file: a run at a time.
template <>
struct rapidjson::Transcoder<corvane::ScanFileText, rapidjson::UTF8<char>> {
    template <class Input, class Output>
    static bool Transcode(Input& in, Output& out) {
        in.copy_plain_run(out);
        return true;
    }
    template <class Input, class Output>
    static bool Validate(Input& in, Output& out) {
        return Transcode(in, out);
    }
};

namespace corvane {
namespace {

enum class Field : std::uint8_t { ignored, name, asize, dsize, mode, read_error, excluded, notreg };

Field field_of(std::string_view key) {
    if (key == "name") return Field::name;
    if (key == "asize") return Field::asize;
    if (key == "dsize") return Field::dsize;
    if (key == "mode") return Field::mode;
    if (key == "read_error") return Field::read_error;
    if (key == "excluded") return Field::excluded;
    if (key == "notreg") return Field::notreg;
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
        case Field::ignored: break;
    }
    return "field";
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
    bool read_error = false, excluded = false, notreg = false;

    void clear() {
        name.clear();
        has_name = false;
        asize = 0;
        dsize.reset();
        mode.reset();
        read_error = excluded = notreg = false;
    }
};

class Importer : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Importer> {
public:
    Importer(const CancelFlag* cancel, const ProgressSink& sink) : cancel_(cancel), sink_(sink) {}

    bool Null() { return scalar("null", [](Info&, Field) { return false; }); }
    bool Bool(bool value) {
        return scalar(value ? "true" : "false", [value](Info& info, Field field) {
            switch (field) {
                case Field::read_error: info.read_error = value; return true;
                case Field::notreg: info.notreg = value; return true;
                case Field::excluded: info.excluded = value; return true;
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
    bool String(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view value(text, length);
        if (skip_ > 0) return true;
        if (expect_ == Expect::value) {
            expect_ = Expect::key;
            switch (field_) {
                case Field::name:
                    info_.name.assign(value);
                    info_.has_name = true;
                    return true;
                case Field::excluded: info_.excluded = true; return true;  // "othfs", "pattern", …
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
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (skip_ > 0) return true;
        field_ = field_of(std::string_view(text, length));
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
    bool done() const { return expect_ == Expect::done; }
    const std::string& problem() const { return problem_; }
    std::optional<ScanTree>& tree() { return tree_; }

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
                    case Field::ignored: return true;
                    default: return fail("`" + std::string(field_name(field_)) + "` is a number");
                }
            default: return unexpected_value("a number");
        }
    }

    std::optional<std::string> name_problem(std::string_view name, bool root) const {
        if (!info_.has_name) return "an entry without a name";
        if (name.empty()) return "an entry with an empty name";
        if (name.find('\0') != std::string_view::npos) return "the name \"" + shown_name(name) + "\" holds a NUL character";
        if (name.size() > max_name_bytes) return "a name longer than 65535 bytes";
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
        if (info_.excluded) return NodeKind::other;
        return NodeKind::file;
    }

    void entry_path(std::string_view name) {
        entry_path_ = path_;
        if (!entry_path_.empty() && entry_path_.back() != '/') entry_path_ += '/';
        entry_path_ += name;
    }

    void report_unreadable(std::string path) {
        tree_->add_error(std::move(path), std::string(unreadable_message));
        const EntryError& error = tree_->errors().back();
        if (sink_) sink_(event::Error{error.path, error.message});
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
            if (sink_) sink_(event::Started{tree_->root()});
            mark(ScanTree::root_id, path_);
            return opened(ScanTree::root_id, path_.size());
        }
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
            cancelled_ = true;
            return false;
        }
        const bool need_path = sink_ || info_.read_error;
        if (need_path) entry_path(info_.name);
        if (info_.read_error && kind != NodeKind::directory && !directory_info_) {
            report_unreadable(entry_path_);
            expect_ = Expect::element;
            return true;
        }
        if (tree_->size() >= max_nodes) return fail("more entries than a scan can hold");
        const std::uint32_t id = tree_->append_node(info_.name, frames_.back().node, kind, logical, allocated);
        ++entries_;
        bytes_ = saturating_add(bytes_, logical);
        if (sink_) sink_(event::Progress{entries_, bytes_, entry_path_});
        mark(id, entry_path_);
        if (!directory_info_) {
            expect_ = Expect::element;
            return true;
        }
        const std::size_t length = path_.size();
        if (!path_.empty() && path_.back() != '/') path_ += '/';
        path_ += info_.name;
        return opened(id, length);
    }

    void mark(std::uint32_t id, const std::string& path) {
        if (info_.excluded) tree_->add_mark(id, node_mark::excluded);
        if (info_.read_error) {
            tree_->add_mark(id, node_mark::read_error);
            report_unreadable(path);
        }
    }

    // The info object was a folder's (or the root entry's): its entries follow, if any.
    bool opened(std::uint32_t id, std::size_t path_length) {
        if (!directory_info_) {
            expect_ = Expect::top_end;  // a root that is not a folder
            return true;
        }
        frames_.push_back({id, path_length});
        expect_ = Expect::element;
        return true;
    }

    const CancelFlag* cancel_;
    const ProgressSink& sink_;
    std::optional<ScanTree> tree_;
    std::vector<Frame> frames_;
    std::string path_;        // of the folder being read, built from the root's path and names
    std::string entry_path_;  // of the entry just read
    Info info_;
    Field field_ = Field::ignored;
    Expect expect_ = Expect::top_array;
    Expect after_skip_ = Expect::top_array;
    std::size_t skip_ = 0;  // depth inside a value that is read past
    bool directory_info_ = false;
    bool root_entry_ = false;
    bool cancelled_ = false;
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

using ScanFileReader = rapidjson::GenericReader<ScanFileText, rapidjson::UTF8<>>;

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

std::expected<ScanTree, std::string> read_scan_file(std::istream& in, const CancelFlag* cancel, const ProgressSink& sink) {
    BlockInput input(in);
    if (auto problem = binary_problem(input.head())) return std::unexpected(at_byte(*problem, 0));
    Importer importer(cancel, sink);
    ScanFileReader reader;
    const auto result = reader.Parse<rapidjson::kParseIterativeFlag>(input, importer);
    if (importer.cancelled()) {
        ScanTree tree = std::move(*importer.tree());
        tree.arrange();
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
    tree.finalize_all();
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
