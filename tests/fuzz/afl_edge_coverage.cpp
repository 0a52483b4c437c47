// Edge coverage for AFL++ from GCC's -fsanitize-coverage=trace-pc: every instrumented block calls
// this with its address as the return address; the pair of this block and the previous one marks
// one cell of AFL's map, as AFL's own instrumentation does. Compiled without instrumentation.
#include <cstdint>

extern "C" {
extern std::uint8_t* __afl_area_ptr;

void __sanitizer_cov_trace_pc() {
    static thread_local std::uintptr_t previous = 0;
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    const std::uintptr_t here = ((pc >> 4) ^ (pc << 8)) & 0xFFFF;
    __afl_area_ptr[here ^ previous]++;
    previous = here >> 1;
}
}
