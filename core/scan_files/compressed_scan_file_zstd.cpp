/*
 * Streams scan files through zstd in both directions in fixed-size blocks, so neither the
 * compressed nor the decompressed text is held whole here. Writing goes from CompressingSink
 * through State::pump to the sink below, and needs finish() after the last write to close the
 * frame. Reading is pulled: read_scan_file takes characters from an istream whose
 * DecompressingBuffer decompresses the next block when the last is used up. On an error the buffer
 * just ends the stream and keeps the reason, so read_scan_file_at looks at that before it returns
 * the reader's result.
 */
#include "core/scan_files/compressed_scan_file.hpp"

#include <array>
#include <cerrno>
#include <fstream>
#include <istream>
#include <streambuf>
#include <string>

#include <zstd.h>

#include "core/platform/available_memory.hpp"
#include "core/platform/system_error.hpp"
#include "core/records/text.hpp"
#include "core/scan_files/scan_file_reader.hpp"

namespace corvane {
namespace {

struct CCtxFree {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// Decompresses a zstd file as the reader asks for bytes. A damaged or cut-short input, or one
// that decompresses past `limit` bytes, ends the stream and leaves its reason in problem().
class DecompressingBuffer final : public std::streambuf {
public:
    DecompressingBuffer(std::istream& in, std::uint64_t limit)
        : in_(in), context_(ZSTD_createDCtx()), limit_(limit) {
        // A problem set here makes underflow() return end of file before its loop starts, so the
        // null context is not used.
        if (!context_) problem_ = "no memory to decompress";
    }
    const std::string& problem() const { return problem_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // Goes round again when a call took input but gave no output, as a frame header alone may
        // do: an empty block cannot be handed to the reader. Input left from the last call is used
        // up before more is read.
        while (problem_.empty()) {
            if (input_.pos == input_.size && !refill()) return traits_type::eof();
            ZSTD_outBuffer output{out_.data(), out_.size(), 0};
            const std::size_t hint = ZSTD_decompressStream(context_.get(), &output, &input_);
            if (ZSTD_isError(hint)) {
                problem_ = std::string("damaged compressed data: ") + ZSTD_getErrorName(hint);
                return traits_type::eof();
            }
            // Zero means that a frame was completely decoded and flushed; after any other value
            // the end of the input means a cut-short file.
            frame_open_ = hint != 0;
            produced_ += output.pos;
            // Checked before setg(), so the reader is given at most limit_ bytes.
            if (produced_ > limit_) {
                problem_ = "decompresses to more than " + std::to_string(limit_ >> 20) +
                           " MiB, more than a scan file of its size holds; refused so that it cannot fill the memory";
                return traits_type::eof();
            }
            if (output.pos > 0) {
                setg(out_.data(), out_.data(), out_.data() + output.pos);
                return traits_type::to_int_type(*gptr());
            }
        }
        return traits_type::eof();
    }

private:
    // Reads the next block of compressed input; false at its end (a frame still open there
    // means the file was cut short).
    bool refill() {
        in_.read(in_block_.data(), static_cast<std::streamsize>(in_block_.size()));
        const auto got = static_cast<std::size_t>(in_.gcount());
        if (got == 0) {
            // An empty file never opened a frame, so started_ is what tells it from the ordinary
            // end after a whole frame.
            if (in_.bad()) problem_ = "the compressed data could not be read";
            else if (frame_open_ || !started_) problem_ = "the compressed data is cut short";
            return false;
        }
        started_ = true;
        input_ = ZSTD_inBuffer{in_block_.data(), got, 0};
        return true;
    }

    std::istream& in_;
    std::unique_ptr<ZSTD_DCtx, DCtxFree> context_;
    std::array<char, 1 << 17> in_block_{};
    std::array<char, 1 << 17> out_{};
    ZSTD_inBuffer input_{nullptr, 0, 0};
    std::uint64_t limit_ = 0;
    std::uint64_t produced_ = 0;
    bool frame_open_ = false;
    bool started_ = false;
    std::string problem_;
};

}  // namespace

struct CompressingSink::State {
    // Not owned: the sink below must outlive this one.
    ByteSink& out;
    std::unique_ptr<ZSTD_CCtx, CCtxFree> context;
    std::string block;
    // Stays set after the first failure, so later writes and finish() fail too and nothing more is
    // sent to the sink below.
    bool failed = false;

    // Feeds `bytes` through the compressor, handing every full output block on.
    bool pump(std::string_view bytes, ZSTD_EndDirective mode) {
        if (failed) return false;
        ZSTD_inBuffer input{bytes.data(), bytes.size(), 0};
        for (;;) {
            ZSTD_outBuffer output{block.data(), block.size(), 0};
            const std::size_t left = ZSTD_compressStream2(context.get(), &output, &input, mode);
            if (ZSTD_isError(left) || (output.pos > 0 && !out.write(std::string_view(block.data(), output.pos)))) {
                failed = true;
                return false;
            }
            // While writing, a call is done once its input is taken in, though the compressor may
            // still hold some of it back; finish() brings that out. In the end mode a nonzero
            // result means output is still waiting, so the loop empties another block until zstd
            // reports 0.
            const bool done = mode == ZSTD_e_end ? left == 0 : input.pos == input.size;
            if (done) return true;
        }
    }
};

bool scan_file_compression_available() { return true; }

std::expected<CompressingSink, std::string> CompressingSink::create(ByteSink& out, int level) {
    std::unique_ptr<ZSTD_CCtx, CCtxFree> context(ZSTD_createCCtx());
    if (!context) return std::unexpected(std::string("no memory to compress"));
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    auto state = std::unique_ptr<State>(new State{out, std::move(context), std::string(ZSTD_CStreamOutSize(), '\0')});
    return CompressingSink(std::move(state));
}

CompressingSink::CompressingSink(std::unique_ptr<State> state) : state_(std::move(state)) {}
CompressingSink::CompressingSink(CompressingSink&&) noexcept = default;
CompressingSink::~CompressingSink() = default;

bool CompressingSink::write(std::string_view bytes) { return state_->pump(bytes, ZSTD_e_continue); }

bool CompressingSink::finish() { return state_->pump({}, ZSTD_e_end); }

std::expected<ScanTree, std::string> read_scan_file_at(const std::filesystem::path& path, const CancelFlag* cancel,
                                                       const ProgressSink& sink) {
    if (!is_compressed_scan_file(path)) return read_scan_file(path, cancel, sink);
    const std::string shown = lossy_utf8(path.string());
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return std::unexpected(shown + " is a folder, not a scan file");
    // Cleared so that an old error is not blamed on this file; 0 after a failed open gives
    // "unknown error".
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        const int code = errno;
        return std::unexpected("cannot open " + shown + ": " +
                               (code != 0 ? os_error_text(code) : std::string("unknown error")));
    }
    const std::uint64_t compressed_size = std::filesystem::file_size(path, error);
    // A size that cannot be read counts as 0, which gives the 64 MiB floor.
    DecompressingBuffer buffer(file, decompressed_limit(error ? 0 : compressed_size, available_memory()));
    std::istream in(&buffer);
    auto tree = read_scan_file(in, cancel, sink);
    // A decompression problem explains whatever the reader made of the data cut off by it.
    if (!buffer.problem().empty()) return std::unexpected(shown + ": " + buffer.problem());
    return tree;
}

}  // namespace corvane
