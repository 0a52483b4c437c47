// A persistent AFL++ driver for a libFuzzer-style target, for a build whose code is instrumented
// with GCC's -fsanitize-coverage=trace-pc (afl_edge_coverage.cpp records the edges) and linked
// with AFL++'s runtime: one process runs many inputs, each handed over in shared memory.
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" {
// AFL++'s runtime: the loop, and the input in shared memory when the fuzzer offers it.
int __afl_persistent_loop(unsigned int max_iterations);
extern unsigned char* __afl_fuzz_ptr;
extern unsigned int* __afl_fuzz_len;
// Asks the runtime for inputs in shared memory instead of a file on standard input.
int __afl_sharedmem_fuzzing = 1;
}

// afl-fuzz looks for this text to know that the program loops over inputs.
__attribute__((used)) static const char persistent_signature[] = "##SIG_AFL_PERSISTENT##";

int main() {
    std::vector<std::uint8_t> fallback;
    while (__afl_persistent_loop(100000)) {
        if (__afl_fuzz_ptr != nullptr) {
            LLVMFuzzerTestOneInput(__afl_fuzz_ptr, *__afl_fuzz_len);
            continue;
        }
        // Run by hand (no fuzzer): one input from standard input.
        fallback.clear();
        std::uint8_t chunk[65536];
        for (ssize_t n; (n = ::read(0, chunk, sizeof chunk)) > 0;) fallback.insert(fallback.end(), chunk, chunk + n);
        LLVMFuzzerTestOneInput(fallback.data(), fallback.size());
    }
    return 0;
}
