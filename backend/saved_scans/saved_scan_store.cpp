#include "backend/saved_scans/saved_scan_store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include "core/records/records_json.hpp"
#include "core/records/text.hpp"
#include "core/scan_files/compressed_scan_file.hpp"
#include "core/scan_files/scan_file_writer.hpp"
#include "backend/registry/scan_id.hpp"

namespace corvane::desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view description_suffix = ".meta";
constexpr std::string_view format_name = "corvane saved scan";
constexpr int format_version = 1;
// A description is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t max_description_bytes = 1 << 20;

std::string scan_file_suffix() { return scan_file_compression_available() ? ".scan.json.zst" : ".scan.json"; }

std::string shown(const fs::path& path) { return lossy_utf8(path.string()); }

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A scan file's name as a saved scan's description may give it: "{id}-{digits}.scan.json[.zst]",
// so a description can never point outside the folder.
bool is_scan_file_name(std::string_view name, std::string_view id) {
    if (!name.starts_with(id) || name.size() <= id.size() + 1 || name[id.size()] != '-') return false;
    std::string_view rest = name.substr(id.size() + 1);
    const std::size_t digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string_view::npos) return false;
    rest = rest.substr(digits);
    return rest == ".scan.json.zst" || rest == ".scan.json";
}

std::string description_text(const SavedScan& saved) {
    rapidjson::StringBuffer buffer;
    json::Writer w(buffer);
    w.StartObject();
    w.Key("format");
    w.String(format_name.data(), static_cast<rapidjson::SizeType>(format_name.size()));
    w.Key("version");
    w.Int(format_version);
    w.Key("id");
    w.String(saved.id.data(), static_cast<rapidjson::SizeType>(saved.id.size()));
    // The raw bytes of the root path: a reader that does not check the encoding gets them back.
    w.Key("root");
    w.String(saved.root.data(), static_cast<rapidjson::SizeType>(saved.root.size()));
    w.Key("savedAt");
    w.Int64(saved.saved_at_ms);
    w.Key("file");
    const std::string file = saved.file.filename().string();
    w.String(file.data(), static_cast<rapidjson::SizeType>(file.size()));
    w.Key("fileBytes");
    w.Uint64(saved.file_bytes);
    w.Key("summary");
    w.RawValue(saved.summary_json.data(), saved.summary_json.size(), rapidjson::kObjectType);
    w.Key("complete");
    w.Bool(saved.complete);
    if (!saved.options_json.empty()) {
        w.Key("options");
        w.RawValue(saved.options_json.data(), saved.options_json.size(), rapidjson::kObjectType);
    }
    w.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

// A value as compact JSON text.
std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    value.Accept(w);
    return {buffer.GetString(), buffer.GetSize()};
}

// Writes `bytes` to `target` through a file beside it renamed into place, readable by its owner
// alone.
std::expected<void, std::string> write_replacing(const fs::path& target, std::string_view bytes) {
    auto file = ReplacingFile::create(target, ReplacingFile::Access::owner_only);
    if (!file) return std::unexpected(file.error());
    if (!file->write(bytes)) return std::unexpected(shown(target) + ": writing failed");
    return file->commit();
}

// Writes the tree compressed (or plain without zstd) to `target`, readable by its owner alone.
std::expected<void, std::string> write_scan(const ScanTree& tree, const fs::path& target) {
    auto file = ReplacingFile::create(target, ReplacingFile::Access::owner_only);
    if (!file) return std::unexpected(file.error());
    if (!scan_file_compression_available()) {
        if (!write_scan_file(tree, *file)) return std::unexpected(shown(target) + ": writing failed");
        return file->commit();
    }
    auto compressed = CompressingSink::create(*file);
    if (!compressed) return std::unexpected(shown(target) + ": " + compressed.error());
    if (!write_scan_file(tree, *compressed) || !compressed->finish())
        return std::unexpected(shown(target) + ": writing failed");
    return file->commit();
}

bool newer(const SavedScan& a, const SavedScan& b) {
    return a.saved_at_ms != b.saved_at_ms ? a.saved_at_ms > b.saved_at_ms : a.id < b.id;
}

void remove_files(const SavedScan& saved, const fs::path& folder) {
    std::error_code ignored;
    fs::remove(folder / (saved.id + std::string(description_suffix)), ignored);
    fs::remove(saved.file, ignored);
}

// Whether the file was last written over an hour ago: long enough that no save in progress, of
// this program or another instance of it, still works on it.
bool untouched_for_an_hour(const fs::path& path) {
    std::error_code error;
    const auto written = fs::last_write_time(path, error);
    return !error && written < fs::file_time_type::clock::now() - std::chrono::hours(1);
}

// A save stopped midway (the program closed while it wrote) leaves its temporary file; nothing
// names it, so it would stay forever. One untouched for an hour goes.
void remove_stopped_saves(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().find(".part-") == std::string::npos) continue;
        std::error_code ignored;
        if (untouched_for_an_hour(entry->path())) fs::remove(entry->path(), ignored);
    }
}

// When a new save is timed: now, or just after the newest save when that one is within a second
// ahead (two saves within one millisecond, or a clock set back a little), so the new one lists
// first. A save timed further ahead (a clock that was wrong) does not drag later saves with it.
std::int64_t save_time(std::int64_t now, std::int64_t newest_ms) {
    constexpr std::int64_t close_ahead_ms = 1000;
    return newest_ms >= now && newest_ms - now < close_ahead_ms ? newest_ms + 1 : now;
}

}  // namespace

bool is_saved_scan_id(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::string rfc3339_utc(std::int64_t millis) {
    using namespace std::chrono;
    const sys_time<milliseconds> time{milliseconds(millis)};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    char text[64];  // room for any year the format can be given
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long>(clock.hours().count()), static_cast<long>(clock.minutes().count()),
                  static_cast<long>(clock.seconds().count()));
    return text;
}

SavedScanStore::SavedScanStore(PrivateFolder folder, Retention retention, Log log)
    : folder_(std::move(folder)), retention_(retention), log_(std::move(log)) {
    if (!log_) log_ = [](std::string_view line) { std::fprintf(stderr, "corvane: %.*s\n", static_cast<int>(line.size()), line.data()); };
}

void SavedScanStore::skip(const fs::path& path, std::string_view reason) const {
    if (!told_.insert(path.string()).second) return;
    log_("skipped " + shown(path) + " in the saved scans: " + std::string(reason));
}

std::expected<fs::path, std::string> SavedScanStore::reach(MakeMissing make) const {
    const auto warn = [this](std::string_view line) {
        if (told_.insert("warned: " + folder_.path().string()).second) log_(line);
    };
    return reach_private_folder(folder_, make, warn);
}

std::optional<SavedScan> SavedScanStore::read_description(const fs::path& folder, const fs::path& meta,
                                                          bool& foreign) const {
    foreign = false;
    std::error_code error;
    const std::uintmax_t length = fs::file_size(meta, error);
    if (error || length > max_description_bytes) {
        skip(meta, error ? error.message() : "too large for a description");
        return std::nullopt;
    }
    std::ifstream in(meta, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    const std::string id = meta.stem().string();
    const auto string_of = [&](const char* key) -> std::optional<std::string> {
        const auto found = document.FindMember(key);
        if (found == document.MemberEnd() || !found->value.IsString()) return std::nullopt;
        return std::string(found->value.GetString(), found->value.GetStringLength());
    };
    // Copying a value recurses once per level: one nested deeper than any of ours is refused first.
    if (document.HasParseError() || !document.IsObject() || !json::nests_within(document, json::max_nesting) ||
        string_of("format") != format_name) {
        skip(meta, "not a saved scan's description");
        return std::nullopt;
    }
    if (!document.HasMember("version") || !document["version"].IsInt() || document["version"].GetInt() != format_version) {
        foreign = document.HasMember("version") && document["version"].IsInt();
        skip(meta, foreign ? "a description of another version" : "not a saved scan's description");
        return std::nullopt;
    }
    const auto root = string_of("root");
    const auto file = string_of("file");
    const auto summary = document.FindMember("summary");
    const auto complete = document.FindMember("complete");
    const auto options = document.FindMember("options");
    if (string_of("id") != id || !root || !file || !is_scan_file_name(*file, id) || !document.HasMember("savedAt") ||
        !document["savedAt"].IsInt64() || !document.HasMember("fileBytes") || !document["fileBytes"].IsUint64() ||
        summary == document.MemberEnd() || !summary->value.IsObject() || !summary->value.HasMember("totalLogicalBytes") ||
        (complete != document.MemberEnd() && !complete->value.IsBool()) ||
        (options != document.MemberEnd() && !json::read_scan_options(options->value))) {
        skip(meta, "a damaged description");
        return std::nullopt;
    }
    SavedScan saved{id, *root, document["savedAt"].GetInt64(), {}, folder / *file, document["fileBytes"].GetUint64(), true, {}};
    const std::uintmax_t file_length = fs::file_size(saved.file, error);
    if (error) {
        skip(meta, "its scan file " + *file + " is missing");
        return std::nullopt;
    }
    if (file_length != saved.file_bytes) {
        skip(meta, "its scan file " + *file + " is cut short or changed");
        return std::nullopt;
    }
    saved.summary_json = compact(summary->value);
    // Descriptions written before completeness was recorded were of complete scans.
    saved.complete = complete == document.MemberEnd() || complete->value.GetBool();
    if (options != document.MemberEnd()) saved.options_json = compact(options->value);
    return saved;
}

SavedScanStore::Listing SavedScanStore::list_unlocked(const fs::path& folder) const {
    Listing listing;
    std::vector<fs::path> scan_files;
    std::vector<fs::path> damaged;
    std::set<std::string> foreign;    // ids whose description is of another version: left alone
    std::set<std::string> described;  // ids with a description, readable or not
    std::error_code error;
    // A folder that fails midway gives what was read before.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path& path = entry->path();
        const std::string name = path.filename().string();
        if (name.find(".part-") != std::string::npos) continue;  // a file being written
        if (name.ends_with(description_suffix) && is_saved_scan_id(path.stem().string())) {
            described.insert(path.stem().string());
            bool other_version = false;
            if (auto saved = read_description(folder, path, other_version)) {
                listing.saved.push_back(std::move(*saved));
            } else if (other_version) {
                foreign.insert(path.stem().string());
            } else {
                damaged.push_back(path);
            }
        } else if (name.size() > 37 && is_saved_scan_id(name.substr(0, 36)) && is_scan_file_name(name, name.substr(0, 36))) {
            scan_files.push_back(path);
        } else {
            skip(path, "not a saved scan");
        }
    }
    // A scan file no readable description names (left by a save that was stopped, or by a
    // description since damaged or replaced) is no saved scan.
    std::set<fs::path> named;
    for (const SavedScan& saved : listing.saved) named.insert(saved.file);
    for (const fs::path& file : scan_files) {
        const std::string id = file.filename().string().substr(0, 36);
        if (named.contains(file) || foreign.contains(id)) continue;
        if (!described.contains(id)) skip(file, "no description names it");  // else told with it
        listing.leftovers.push_back(file);
    }
    listing.leftovers.insert(listing.leftovers.end(), damaged.begin(), damaged.end());
    std::ranges::sort(listing.saved, newer);
    return listing;
}

std::vector<SavedScan> SavedScanStore::list() const {
    const std::lock_guard lock(mutex_);
    const auto folder = reach(MakeMissing::no);
    if (!folder) return {};
    return list_unlocked(*folder).saved;
}

std::optional<SavedScan> SavedScanStore::find(std::string_view id) const {
    if (!is_saved_scan_id(id)) return std::nullopt;
    const std::lock_guard lock(mutex_);
    const auto folder = reach(MakeMissing::no);
    if (!folder) return std::nullopt;
    const fs::path meta = *folder / (std::string(id) + std::string(description_suffix));
    std::error_code error;
    if (!fs::exists(meta, error)) return std::nullopt;
    bool foreign = false;
    return read_description(*folder, meta, foreign);
}

std::expected<SavedScan, std::string> SavedScanStore::save(const ScanTree& tree, const SaveRequest& request) {
    if (tree.cancelled()) return std::unexpected(std::string("a partial scan is not saved"));
    const std::lock_guard lock(mutex_);
    const auto folder = reach(MakeMissing::yes);
    if (!folder) return std::unexpected(folder.error());
    std::error_code error;
    std::vector<SavedScan> listed = list_unlocked(*folder).saved;  // newest first
    const std::int64_t newest_ms = listed.empty() ? 0 : listed.front().saved_at_ms;
    std::optional<SavedScan> replaced;
    if (request.replace_id) {
        for (SavedScan& saved : listed)
            if (saved.id == *request.replace_id && saved.root == tree.root()) {
                replaced = std::move(saved);
                break;
            }
    }
    SavedScan saved;
    if (replaced) {
        saved.id = replaced->id;
    } else {
        auto id = new_scan_id();
        if (!id) return std::unexpected("no random id for a saved scan: " + id.error());
        saved.id = std::move(*id);
    }
    saved.root = tree.root();
    saved.saved_at_ms = save_time(now_ms(), newest_ms);
    // A replacing save's scan file gets a name of its own (the description switches to it).
    if (replaced && replaced->saved_at_ms >= saved.saved_at_ms) saved.saved_at_ms = replaced->saved_at_ms + 1;
    saved.summary_json = json::to_json(tree.summary());
    if (request.options) saved.options_json = json::to_json(*request.options);
    saved.file = *folder / (saved.id + "-" + std::to_string(saved.saved_at_ms) + scan_file_suffix());
    if (auto written = write_scan(tree, saved.file); !written) return std::unexpected(written.error());
    saved.file_bytes = fs::file_size(saved.file, error);
    if (error) return std::unexpected(shown(saved.file) + ": " + error.message());
    const fs::path meta = *folder / (saved.id + std::string(description_suffix));
    if (auto described = write_replacing(meta, description_text(saved)); !described) {
        fs::remove(saved.file, error);
        return std::unexpected(described.error());
    }
    if (replaced && replaced->file != saved.file) fs::remove(replaced->file, error);
    keep_retention(*folder, list_unlocked(*folder));
    return saved;
}

// The newest `per_root` saved scans of each root stay, then the newest of the rest while they
// fit in `total_bytes` together (the newest one always stays). Leftovers of ours untouched for an
// hour go, as do saves stopped midway.
void SavedScanStore::keep_retention(const fs::path& folder, const Listing& listed) {
    remove_stopped_saves(folder);
    for (const fs::path& leftover : listed.leftovers) {
        std::error_code ignored;
        if (untouched_for_an_hour(leftover)) fs::remove(leftover, ignored);
    }
    std::map<std::string, std::size_t> per_root;
    std::uint64_t total = 0;
    bool first = true;
    for (const SavedScan& saved : listed.saved) {
        const std::size_t rank = per_root[saved.root]++;
        const std::uint64_t bytes = saved.file_bytes;
        const bool fits = first || total + bytes <= retention_.total_bytes;
        first = false;
        if (rank >= retention_.per_root || !fits) {
            remove_files(saved, folder);
            continue;
        }
        total += bytes;
    }
}

bool SavedScanStore::forget(std::string_view id) {
    auto saved = find(id);
    if (!saved) return false;
    const std::lock_guard lock(mutex_);
    const auto folder = reach(MakeMissing::no);
    if (!folder) return false;
    remove_files(*saved, *folder);
    return true;
}

}  // namespace corvane::desktop
