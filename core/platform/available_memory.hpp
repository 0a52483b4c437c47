// How much memory the system could give this program now without swapping: what bounds the
// trees a scan file may make.
#pragma once

#include <cstdint>
#include <optional>

namespace corvane {

// Linux: MemAvailable from /proc/meminfo; Windows: the available physical memory. None when the
// system does not say.
std::optional<std::uint64_t> available_memory();

}  // namespace corvane
