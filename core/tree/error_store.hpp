// How a tree stores its errors: one small record each, every distinct message once, and a path
// only for the errors recorded by path. Entry names live in the tree's name arena; the record
// keeps their place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/tree/tree_errors.hpp"

namespace corvane::detail {

class ErrorStore {
public:
    struct Record {
        std::uint64_t text;      // entry: the name's place in the name arena; path: its index in paths
        std::uint32_t node;      // node: the node; entry: its folder
        std::uint32_t message;   // index in the messages
        ErrorSite::Kind kind;
        std::uint16_t name_length;  // entry
    };

    ErrorStore() = default;
    ErrorStore(ErrorStore&&) noexcept = default;
    ErrorStore& operator=(ErrorStore&&) noexcept = default;
    // A copy of its own: the messages it points at are the copy's.
    ErrorStore copy() const;

    void add_node(std::uint32_t node, std::string_view message);
    void add_entry(std::uint32_t folder, std::uint64_t name_place, std::uint16_t name_length, std::string_view message);
    void add_path(std::string path, std::string_view message);

    std::size_t size() const { return records_.size(); }
    const Record& operator[](std::size_t index) const { return records_[index]; }
    std::string_view message(const Record& record) const { return *messages_[record.message]; }
    std::string_view path(const Record& record) const { return paths_[record.text]; }

    // Gives every node and folder referred to its new id: `new_id[old]`.
    void renumber(const std::uint32_t* new_id);

    std::size_t memory_bytes() const;

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    std::uint32_t message_id(std::string_view message);

    std::vector<Record> records_;
    std::vector<std::string> paths_;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> message_ids_;
    std::vector<const std::string*> messages_;  // the keys of message_ids_, by id
};

}  // namespace corvane::detail
