// The errors a scan records, as a tree keeps them: a reference to the node that could not be read,
// or to the folder and name of an entry that has no node, so that a deep tree's errors cost a few
// bytes each rather than a path each; paths are joined from the tree's names when asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class ScanTree;

struct EntryError {
    std::string path;     // raw bytes
    std::string message;  // "Permission denied (os error 13)"
    friend bool operator==(const EntryError&, const EntryError&) = default;
};

// Where a recorded error points; views into the tree, valid while it lives unchanged.
struct ErrorSite {
    enum class Kind : std::uint8_t {
        node,   // the node `node` itself (a folder that could not be read, or not completely)
        entry,  // an entry named `name` in the folder `node`, which has no node of its own
        path,   // a path kept as it was given (`name` holds it whole)
    };
    Kind kind = Kind::path;
    std::uint32_t node = 0;
    std::string_view name;
    std::string_view message;
};

// A tree's errors in the order they were recorded, each made whole (its path joined) when read.
// A view: valid while the tree lives and records no further error.
class ErrorList {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = EntryError;
        using difference_type = std::ptrdiff_t;
        using reference = EntryError;
        using pointer = void;

        iterator() = default;
        iterator(const ScanTree* tree, std::size_t index) : tree_(tree), index_(index) {}
        EntryError operator*() const;
        iterator& operator++() {
            ++index_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const iterator&, const iterator&) = default;

    private:
        const ScanTree* tree_ = nullptr;
        std::size_t index_ = 0;
    };
    using const_iterator = iterator;
    using value_type = EntryError;

    explicit ErrorList(const ScanTree& tree) : tree_(&tree) {}

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Precondition: index < size().
    EntryError operator[](std::size_t index) const;
    // std::out_of_range past the end.
    EntryError at(std::size_t index) const;
    EntryError front() const { return (*this)[0]; }
    EntryError back() const { return (*this)[size() - 1]; }
    iterator begin() const { return {tree_, 0}; }
    iterator end() const { return {tree_, size()}; }

    // Every error made whole, for callers that take the list at once.
    operator std::vector<EntryError>() const;
    friend bool operator==(const ErrorList& list, const std::vector<EntryError>& errors);

private:
    const ScanTree* tree_;
};

}  // namespace corvane
