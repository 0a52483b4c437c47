#include "core/scan_files/byte_output.hpp"

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/records/records.hpp"
#include "core/records/text.hpp"

namespace corvane {
namespace {

std::string shown(const std::filesystem::path& path) { return lossy_utf8(path.string()); }

// A name beside the target that nobody else uses: the target's name, a dot and random letters.
std::filesystem::path temporary_beside(const std::filesystem::path& target, std::mt19937_64& random) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix = ".part-";
    for (int i = 0; i < 8; ++i) suffix += letters[random() % (sizeof letters - 1)];
    std::filesystem::path temporary = target;
    temporary += suffix;
    return temporary;
}

// Creates the file new (never through a link, never one that exists) readable and writable by its
// owner alone; the stream then opens that very file. False with errno set when it could not.
bool make_owner_only_file(const std::filesystem::path& path) {
#ifdef _WIN32
    // Files in the user's local application data are the user's alone through its access list.
    std::ofstream made(path, std::ios::binary | std::ios::out);
    return static_cast<bool>(made);
#else
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#endif
}

}  // namespace

std::expected<ReplacingFile, std::string> ReplacingFile::create(const std::filesystem::path& target, Access access) {
    if (target.empty()) return std::unexpected(std::string("no file name given"));
    if (target.filename().empty()) return std::unexpected(shown(target) + ": not a file name");
    std::error_code error;
    if (std::filesystem::is_directory(target, error)) return std::unexpected(shown(target) + ": is a folder");
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::filesystem::path temporary = temporary_beside(target, random);
#ifdef _WIN32
        // The Windows C runtime opens no file exclusively ("x" mode): a random name that does not
        // exist yet stands in for it.
        constexpr std::ios::openmode exclusive{};
        if (std::filesystem::exists(temporary, error)) continue;
#else
        constexpr std::ios::openmode exclusive = std::ios::noreplace;
#endif
        errno = 0;
        std::ofstream out;
        if (access == Access::owner_only) {
            if (make_owner_only_file(temporary))
                out.open(temporary, std::ios::binary | std::ios::out | std::ios::trunc);
        } else {
            out.open(temporary, std::ios::binary | std::ios::out | exclusive);
        }
        if (out) return ReplacingFile(target, std::move(temporary), std::move(out));
        if (errno != EEXIST) {
            const int code = errno;
            return std::unexpected(shown(target) + ": cannot create a file there: " +
                                   (code != 0 ? os_error_text(code) : std::string("unknown error")));
        }
    }
    return std::unexpected(shown(target) + ": cannot create a temporary file beside it");
}

ReplacingFile::ReplacingFile(std::filesystem::path target, std::filesystem::path temporary, std::ofstream out)
    : target_(std::move(target)), temporary_(std::move(temporary)), out_(std::move(out)) {}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      out_(std::move(other.out_)),
      open_(other.open_) {
    other.open_ = false;
}

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
    if (!open_) return;
    open_ = false;
    out_.close();
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
}

bool ReplacingFile::write(std::string_view bytes) {
    if (!open_ || !out_) return false;
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out_);
}

std::expected<void, std::string> ReplacingFile::commit() {
    if (!open_) return std::unexpected(shown(target_) + ": the file was already closed");
    errno = 0;
    out_.flush();
    out_.close();
    if (out_.fail()) {
        const int code = errno;
        discard();
        return std::unexpected(shown(target_) + ": writing failed: " +
                               (code != 0 ? os_error_text(code) : std::string("unknown error")));
    }
    std::error_code error;
    std::filesystem::rename(temporary_, target_, error);
    if (error) {
        discard();
        return std::unexpected(shown(target_) + ": cannot put the file in place: " + error.message());
    }
    open_ = false;
    return {};
}

}  // namespace corvane
