// Scan files compressed with zstd (a name ending in ".zst"): a sink that compresses into another
// sink, and the one way every caller reads a scan file by its path, compressed or not. Builds
// without zstd (the Windows build: no zstd for mingw among Debian's packages) write and read
// uncompressed files only and say so for a compressed one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/scan_files/byte_output.hpp"
#include "core/tree/tree.hpp"
#include "core/walk/walker.hpp"

namespace corvane {

// Whether this build writes and reads compressed scan files.
bool scan_file_compression_available();

// Whether the path names a compressed scan file (its name ends in ".zst").
bool is_compressed_scan_file(const std::filesystem::path& path);

// Compresses what it is given into `out` as one zstd frame with a checksum of its content, so a
// damaged file is told on reading. finish() ends the frame; without it the output is incomplete.
class CompressingSink final : public ByteSink {
public:
    // Fails when this build has no compression or no memory for it.
    static std::expected<CompressingSink, std::string> create(ByteSink& out, int level = 3);
    CompressingSink(CompressingSink&&) noexcept;
    CompressingSink& operator=(CompressingSink&&) = delete;
    ~CompressingSink() override;

    bool write(std::string_view bytes) override;
    // False when compressing or the sink below failed at any point.
    bool finish();

private:
    struct State;
    explicit CompressingSink(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// What a compressed scan file may decompress to. Our own files compress some 10 to 20 times, and
// the tree a scan file makes takes less memory than its text, so a file is refused once its data
// outgrows `max_compression_ratio` times its own size (never below `min_decompressed_limit`,
// whatever its size) or half the memory `available` when the read starts (never below the same
// floor). Without that a few kilobytes of repeated entries could make a tree of millions.
inline constexpr std::uint64_t max_compression_ratio = 200;
inline constexpr std::uint64_t min_decompressed_limit = std::uint64_t{64} << 20;
std::uint64_t decompressed_limit(std::uint64_t compressed_size, std::optional<std::uint64_t> available);

// Reads the scan file at `path` (read_scan_file's events and errors), through zstd when its name
// ends in ".zst". A compressed file that is damaged or cut short, or that decompresses past
// decompressed_limit, is refused with one line naming the file and the problem.
std::expected<ScanTree, std::string> read_scan_file_at(const std::filesystem::path& path,
                                                       const CancelFlag* cancel = nullptr,
                                                       const ProgressSink& sink = {});

}  // namespace corvane
