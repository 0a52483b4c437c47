// The system's error codes as the engine reports them: each platform's file gives the display
// text of a code and the codes for the conditions that the engine detects itself.
#pragma once

#include <string>

namespace corvane {

// The system's message for `code`, then " (os error N)": "Permission denied (os error 13)".
std::string os_error_text(int code);

// A followed link leads back to a folder that is being walked already.
int link_loop_error();
// A path that cannot name anything on this system (it holds a NUL character).
int invalid_name_error();

}  // namespace corvane
