// What the command line sets up about its process before a subcommand runs.
#pragma once

#include <string>
#include <vector>

namespace corvane::cli {

// The arguments after the program's name, as UTF-8 (on Windows read from the wide command line,
// so names in any language arrive whole), with the standard streams made to pass bytes unchanged.
std::vector<std::string> prepare_process(int argc, char** argv);

// A reader that goes away must not end the program: writes to it then simply fail.
void ignore_closed_output();

}  // namespace corvane::cli
