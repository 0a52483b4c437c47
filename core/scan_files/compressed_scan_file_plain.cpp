// The build without zstd: scan files are written and read uncompressed only.
#include "core/scan_files/compressed_scan_file.hpp"

#include "core/records/text.hpp"
#include "core/scan_files/scan_file_reader.hpp"

namespace corvane {

// Empty, but it has to be a complete type here for the unique_ptr that holds it to be destroyed.
struct CompressingSink::State {};

bool scan_file_compression_available() { return false; }

// Always fails, so no caller gets a sink from it; the members below only complete the class for
// linking.
std::expected<CompressingSink, std::string> CompressingSink::create(ByteSink&, int) {
    return std::unexpected(std::string("this build writes no compressed scan files"));
}

CompressingSink::CompressingSink(std::unique_ptr<State> state) : state_(std::move(state)) {}
CompressingSink::CompressingSink(CompressingSink&&) noexcept = default;
CompressingSink::~CompressingSink() = default;
bool CompressingSink::write(std::string_view) { return false; }
bool CompressingSink::finish() { return false; }

std::expected<ScanTree, std::string> read_scan_file_at(const std::filesystem::path& path, const CancelFlag* cancel,
                                                       const ProgressSink& sink) {
    // Decided by the name alone, before the file is opened, so compressed bytes under a ".zst"
    // name do not reach the plain reader.
    if (is_compressed_scan_file(path))
        return std::unexpected(lossy_utf8(path.string()) + ": this build reads no compressed scan files");
    return read_scan_file(path, cancel, sink);
}

}  // namespace corvane
