/*
 * Forwards every list read to the tree by index, so the list owns no errors; the bodies sit here
 * because the list's header only forward-declares ScanTree, whose own header includes it.
 */
#include "core/tree/tree_errors.hpp"

#include <stdexcept>

#include "core/tree/tree.hpp"

namespace corvane {

EntryError ErrorList::iterator::operator*() const { return tree_->error(index_); }

std::size_t ErrorList::size() const { return tree_->error_count(); }

EntryError ErrorList::operator[](std::size_t index) const { return tree_->error(index); }

EntryError ErrorList::at(std::size_t index) const {
    if (index >= size()) throw std::out_of_range("no such error");
    return tree_->error(index);
}

ErrorList::operator std::vector<EntryError>() const {
    std::vector<EntryError> errors;
    errors.reserve(size());
    // Dereferencing yields an EntryError by value, so moving it into the vector takes nothing from
    // the tree.
    for (EntryError error : *this) errors.push_back(std::move(error));
    return errors;
}

bool operator==(const ErrorList& list, const std::vector<EntryError>& errors) {
    if (list.size() != errors.size()) return false;
    // Order matters: the same errors in another sequence compare unequal.
    for (std::size_t i = 0; i < errors.size(); ++i)
        if (list[i] != errors[i]) return false;
    return true;
}

}  // namespace corvane
