/*
 * Appends errors of three kinds to one list while storing each distinct message text once. The add
 * functions all go through message_id, which returns the number of a known message or stores a new
 * one; the record keeps that number, and messages_ leads from it back to the text. Those pointers
 * lead into the keys of message_ids_, which is why copying is a function of its own.
 */
#include "core/tree/error_store.hpp"

#include <limits>
#include <stdexcept>

namespace corvane::detail {

void ErrorStore::add_node(std::uint32_t node, std::string_view message) {
    records_.push_back(Record{0, node, message_id(message), ErrorSite::Kind::node, 0});
}

void ErrorStore::add_entry(std::uint32_t folder, std::uint64_t name_place, std::uint16_t name_length,
                           std::string_view message) {
    records_.push_back(Record{name_place, folder, message_id(message), ErrorSite::Kind::entry, name_length});
}

void ErrorStore::add_path(std::string path, std::string_view message) {
    // Taken first, so that when it throws no path is left behind without a record.
    const std::uint32_t id = message_id(message);
    paths_.push_back(std::move(path));
    records_.push_back(Record{paths_.size() - 1, 0, id, ErrorSite::Kind::path, 0});
}

ErrorStore ErrorStore::copy() const {
    ErrorStore copy;
    copy.records_ = records_;
    copy.paths_ = paths_;
    copy.message_ids_ = message_ids_;
    copy.messages_.resize(messages_.size());
    // Pointers copied from the source would lead into its map, so they are set from the copy's own
    // keys; ids run from 0 without gaps, so every slot is filled.
    for (const auto& [message, id] : copy.message_ids_) copy.messages_[id] = &message;
    return copy;
}

void ErrorStore::renumber(const std::uint32_t* new_id) {
    for (Record& record : records_)
        if (record.kind != ErrorSite::Kind::path) record.node = new_id[record.node];
}

std::uint32_t ErrorStore::message_id(std::string_view message) {
    if (auto found = message_ids_.find(message); found != message_ids_.end()) return found->second;
    if (messages_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many distinct error messages");
    const auto added = message_ids_.emplace(std::string(message), static_cast<std::uint32_t>(messages_.size())).first;
    // An unordered_map keeps its keys in place when it rehashes, so this pointer holds as more
    // messages arrive.
    messages_.push_back(&added->first);
    return added->second;
}

std::size_t ErrorStore::memory_bytes() const {
    std::size_t bytes = records_.capacity() * sizeof(Record) + paths_.capacity() * sizeof(std::string) +
                        messages_.capacity() * sizeof(messages_[0]) +
                        message_ids_.bucket_count() * sizeof(void*);
    for (const std::string& path : paths_) bytes += path.capacity();
    // A map node holds its key, its value and a link (and, in some libraries, the hash).
    for (const std::string* message : messages_) bytes += sizeof(std::string) + message->capacity() + 4 * sizeof(void*);
    return bytes;
}

}  // namespace corvane::detail
