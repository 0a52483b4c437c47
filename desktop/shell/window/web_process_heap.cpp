/*
 * Sets the variable unless it exists already: FALSE forbids overwriting.
 */
#include "desktop/shell/window/web_process_heap.hpp"

#include <glib.h>

namespace corvane::shell {

void choose_web_process_heap() {
    g_setenv("Malloc", "1", FALSE);
}

}  // namespace corvane::shell
