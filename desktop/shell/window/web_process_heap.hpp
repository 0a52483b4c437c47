// The heap WebKit's helper processes use, chosen before any of them starts.
#pragma once

namespace corvane::shell {

// Has WebKit's processes (the page's and the network's) allocate with the C library's heap
// instead of WebKit's own. WebKit's heap hands the pages of every large freed block back to the
// system at once and faults them in again on the next allocation; a scan sends the page a text
// of a megabyte or more dozens of times a second, and that churn (the page faults and the
// returning thread's cross-processor TLB flushes) cost about a third of the web process's CPU.
// The C library's heap reuses those blocks. The switch is WebKit's "Malloc" environment
// variable, read once by each process as it starts; a value set by the user is kept.
// Call before anything starts a thread or a WebKit process (it changes the environment).
void choose_web_process_heap();

}  // namespace corvane::shell
