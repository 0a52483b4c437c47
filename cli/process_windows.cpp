// The process on Windows: arguments from the wide command line, standard streams in binary mode
// (the C runtime would otherwise turn every "\n" into "\r\n"), and a console that shows UTF-8.
#include "cli/process.hpp"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <memory>

#include "core/platform/wide_path_windows.hpp"

namespace corvane::cli {

std::vector<std::string> prepare_process(int argc, char** argv) {
    for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    const std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    std::vector<std::string> arguments;
    if (!wide) {
        // Without the wide command line the narrow one is the best there is.
        for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
        return arguments;
    }
    for (int i = 1; i < count; ++i) arguments.push_back(detail::to_utf8(wide.get()[i]));
    return arguments;
}

void ignore_closed_output() {}  // a write to a closed pipe fails with an error; no signal ends the program

}  // namespace corvane::cli
