// Where written bytes go: standard output, or a file that appears only once it is complete.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace corvane {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False once the bytes could not be written; the sink then takes no more.
    virtual bool write(std::string_view bytes) = 0;
};

// Writes to a new file beside the target and renames it into place on commit(), so the target
// is either left as it was or replaced by a complete file. Destroyed without a commit, the
// temporary file is removed.
class ReplacingFile final : public ByteSink {
public:
    // Who may read the file: as the user's umask lets everyone, or its owner alone (a file
    // private from the first byte, never widened between its creation and its contents).
    enum class Access : std::uint8_t { usual, owner_only };
    // The error is one line naming the file and the system's reason.
    static std::expected<ReplacingFile, std::string> create(const std::filesystem::path& target,
                                                            Access access = Access::usual);
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&&) = delete;
    ~ReplacingFile() override;

    bool write(std::string_view bytes) override;
    std::expected<void, std::string> commit();

private:
    ReplacingFile(std::filesystem::path target, std::filesystem::path temporary, std::ofstream out);
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::ofstream out_;
    bool open_ = true;
};

}  // namespace corvane
