// How the scan file reader takes its input: a RapidJSON stream over a std::istream read in large
// blocks, which also receives every string RapidJSON decodes (the reader parses "in situ") and
// keeps only as much of it as the reader needs, so that no string is ever held whole whatever its
// length: a name up to the longest allowed, a key far enough to know it, any other string not at
// all. Its length is counted in full.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string_view>

#include <rapidjson/encodings.h>

namespace corvane::detail {

// The string being read: its first `keep` bytes and its whole length.
class StringCapture {
public:
    explicit StringCapture(std::size_t capacity)
        : bytes_(std::make_unique_for_overwrite<char[]>(capacity + 1)), capacity_(capacity) {}

    char* begin(std::size_t keep) {
        keep_ = std::min(keep, capacity_);
        length_ = 0;
        return bytes_.get();
    }
    void put(char c) {
        if (length_ < keep_) bytes_[length_] = c;
        ++length_;
    }
    void append(const char* data, std::size_t size) {
        if (length_ < keep_) std::memcpy(bytes_.get() + length_, data, std::min<std::uint64_t>(size, keep_ - length_));
        length_ += size;
    }
    // Ends the string, whose last byte put was the NUL that RapidJSON ends every string with;
    // returns the count of bytes kept, that NUL included.
    std::size_t end() {
        --length_;
        return kept().size() + 1;
    }

    std::uint64_t length() const { return length_; }
    bool whole() const { return length_ <= keep_; }
    std::string_view kept() const { return {bytes_.get(), static_cast<std::size_t>(std::min<std::uint64_t>(length_, keep_))}; }
    std::size_t memory_bytes() const { return capacity_ + 1; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_;
    std::size_t keep_ = 0;
    std::uint64_t length_ = 0;
};

// Tells how many bytes of the string about to be read are needed.
class StringNeeds {
public:
    virtual std::size_t bytes_of_next_string() const = 0;

protected:
    ~StringNeeds() = default;
};

// A RapidJSON input stream over a std::istream, read in large blocks. A NUL byte follows the
// data in the buffer, so looking at the next byte needs no bounds check, and the buffer is
// refilled as soon as its last byte is taken: the next byte is always in it until the input
// ends. Runs of plain bytes (whitespace, a string's unescaped text) are handled a block at a
// time rather than byte by byte. Decoded strings go to the capture (RapidJSON's Put* calls).
class BlockInput {
public:
    using Ch = char;
    static constexpr std::size_t block_size = 256 * 1024;

    BlockInput(std::istream& in, StringCapture& capture)
        : in_(in), buffer_(std::make_unique_for_overwrite<char[]>(block_size + 1)), capture_(capture) {
        at_ = end_ = buffer_.get();
        refill();
    }
    void set_string_needs(const StringNeeds& needs) { needs_ = &needs; }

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
    std::size_t memory_bytes() const { return block_size + 1; }

    void skip_whitespace() {
        for (;;) {
            char* p = at_;
            while (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') ++p;
            at_ = p;
            if (p != end_ || !refill()) return;
        }
    }
    // Hands the string bytes up to the next quote, backslash or control byte (or the block's end)
    // to the capture.
    void copy_plain_run() {
        char* p = at_;
        while (plain_string_byte(*p)) ++p;
        const auto length = static_cast<std::size_t>(p - at_);
        if (length == 0) return;
        capture_.append(at_, length);
        at_ = p;
        if (at_ == end_) refill();
    }

    // A string's decoded bytes, as RapidJSON's in-situ parsing hands them on.
    Ch* PutBegin() { return capture_.begin(needs_ ? needs_->bytes_of_next_string() : 0); }
    void Put(Ch c) { capture_.put(c); }
    void Flush() {}
    std::size_t PutEnd(Ch*) { return capture_.end(); }

private:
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
    StringCapture& capture_;
    const StringNeeds* needs_ = nullptr;
};

// Found by RapidJSON's unqualified call for this stream, in place of its byte-by-byte loop.
inline void SkipWhitespace(BlockInput& in) { in.skip_whitespace(); }

// The file's text as the reader takes it: UTF-8 as far as it is valid, but copied through
// without decoding, so that every name keeps its exact bytes.
struct ScanFileText : rapidjson::UTF8<char> {};

}  // namespace corvane::detail

// How RapidJSON copies a string's unescaped bytes from a scan file: a run at a time, to the capture.
template <>
struct rapidjson::Transcoder<corvane::detail::ScanFileText, corvane::detail::ScanFileText> {
    template <class Input, class Output>
    static bool Transcode(Input& in, Output&) {
        in.copy_plain_run();
        return true;
    }
    template <class Input, class Output>
    static bool Validate(Input& in, Output& out) {
        return Transcode(in, out);
    }
};
