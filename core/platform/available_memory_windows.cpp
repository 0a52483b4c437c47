/*
 * Asks the system for the available physical memory in bytes.
 */
#include "core/platform/available_memory.hpp"

#include <windows.h>

namespace corvane {

std::optional<std::uint64_t> available_memory() {
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
    return status.ullAvailPhys;
}

}  // namespace corvane
