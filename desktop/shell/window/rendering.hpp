// How the window and the page are drawn, chosen from what the machine offers.
#pragma once

#include <webkit/webkit.h>

#include "backend/glib/glib_handles.hpp"

namespace corvane::shell {

// Whether the machine has a GPU render node (/dev/dri/renderD*) that this program may open.
// Without one, every GL call is emulated on the CPU (Mesa's llvmpipe). Platform file.
bool has_gpu_render_node();

// Whether GL runs on a GPU here (a render node, and Mesa not told to draw in software).
bool gpu_drawing_here();

// Chooses how GTK draws the window (see drawing_choice.hpp): without a GPU, and unless the user
// set GSK_RENDERER, with cairo and without setting up GL. Sets GTK's environment, so call it
// before GTK starts and before any thread does; the values the user had are kept for the
// programs the window opens (`launch_context_for_others`).
void choose_window_drawing();

// A launch context for opening other programs with the environment the user gave this one:
// the GTK variables `choose_window_drawing` set are put back as they were.
gobject_ptr<GAppLaunchContext> launch_context_for_others();

// Without a GPU the web process paints the page straight into the buffers it hands to the
// window, without compositing layers: compositing them with emulated GL costs about 90 MiB in
// the web process and more CPU than it saves (see ARCHITECTURE.md). With a GPU WebKit keeps its
// own choice.
void choose_page_rendering(WebKitSettings* settings);

}  // namespace corvane::shell
