// How the page is drawn, chosen from what the machine offers.
#pragma once

#include <webkit/webkit.h>

namespace corvane::shell {

// Whether the machine has a GPU render node (/dev/dri/renderD*). Without one, every GL call is
// emulated on the CPU (Mesa's llvmpipe). Platform file.
bool has_gpu_render_node();

// Without a GPU render node the web process paints the page straight into the buffers it hands
// to the window, without compositing layers: compositing them with emulated GL costs about
// 90 MiB in the web process and more CPU than it saves (see ARCHITECTURE.md). With a render
// node WebKit keeps its own choice.
void choose_page_rendering(WebKitSettings* settings);

}  // namespace corvane::shell
