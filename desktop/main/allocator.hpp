// The program's heap policy, set once at start-up before any other thread runs.
#pragma once

namespace corvane::app {

// Keeps large short-lived buffers in the heap: each batch of scan events on its way to the page,
// and each frame GTK draws, is allocated and freed many times a second. Left to the defaults,
// blocks that large are mapped and unmapped every time, and a fresh mapping costs a page fault
// per 4 KiB touched. The heap may keep up to 32 MiB free at its top for the next one.
void tune_allocator();

}  // namespace corvane::app
