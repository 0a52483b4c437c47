// Suppressions the sanitizers ask for at start-up. GLib, GIO and GObject come from the system,
// not built with the sanitizers: ThreadSanitizer cannot see their own atomics and reports races
// inside them, and GIO's trash leaks two small strings when a move fails.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgobject-2.0.so\n";
}

extern "C" const char* __lsan_default_suppressions() { return "leak:libgio-2.0.so\n"; }

// The system's GLib has no frame pointers: without the slow unwinder an allocation's stack ends
// inside GLib and the suppression above could not tell GIO's leak from one of ours.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
