// Bounded selection: the first n elements of a total order without sorting everything.
// With a total order (no two elements equal) the result is exactly the first n of a full sort.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvane {

// Puts the first `n` elements of `values` under `before` at the front, in order; the rest stay
// behind them in no particular order.
template <class T, class Before>
void select_first(std::vector<T>& values, std::size_t n, Before before) {
    if (n >= values.size()) {
        std::sort(values.begin(), values.end(), before);
    } else {
        std::partial_sort(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), values.end(), before);
    }
}

// Keeps the first `capacity` of a stream of offered values in one pass: a heap whose front is
// the last value kept, so a value that comes after it is refused with one comparison.
template <class T, class Before>
class BoundedSelection {
public:
    BoundedSelection(std::uint64_t capacity, Before before)
        : capacity_(static_cast<std::size_t>(capacity)), before_(before) {}

    bool full() const { return kept_.size() >= capacity_; }
    // The value that would be dropped first. Precondition: something is kept.
    const T& last() const { return kept_.front(); }

    void offer(const T& value) {
        if (capacity_ == 0) return;
        if (!full()) {
            kept_.push_back(value);
            std::push_heap(kept_.begin(), kept_.end(), before_);
        } else if (before_(value, kept_.front())) {
            std::pop_heap(kept_.begin(), kept_.end(), before_);
            kept_.back() = value;
            std::push_heap(kept_.begin(), kept_.end(), before_);
        }
    }

    std::vector<T> take_in_order() {
        std::sort_heap(kept_.begin(), kept_.end(), before_);
        return std::move(kept_);
    }

private:
    std::size_t capacity_;
    Before before_;
    std::vector<T> kept_;
};

}  // namespace corvane
