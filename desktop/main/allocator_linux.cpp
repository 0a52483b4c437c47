#include "desktop/main/allocator.hpp"

#include <malloc.h>

namespace corvane::app {
namespace {

constexpr int kLargestHeapBlock = 32 << 20;  // glibc's own upper bound for the mapping threshold
constexpr int kFreeTopKept = 32 << 20;

}  // namespace

void tune_allocator() {
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kFreeTopKept);
}

}  // namespace corvane::app
