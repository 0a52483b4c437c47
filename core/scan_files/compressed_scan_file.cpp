#include "core/scan_files/compressed_scan_file.hpp"

namespace corvane {

bool is_compressed_scan_file(const std::filesystem::path& path) { return path.extension() == ".zst"; }

}  // namespace corvane
