// Start-up of the application, shared by `corvane` and its test-only automation twin.
#pragma once

namespace corvane::app {

enum class Mode { application, automation };

// Assembles the application, runs its window until it is closed, and ends the process.
[[noreturn]] void start(Mode mode);

}  // namespace corvane::app
