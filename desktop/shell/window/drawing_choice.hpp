// Which way the window draws, decided from the machine and the user's environment alone (no
// GTK here, so the decision is tested on its own).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell {

// What the environment says about GL, read before GTK starts. A variable that is not set is
// nullopt.
struct GlEnvironment {
    bool render_node = false;                                    // a GPU render node we may open
    std::optional<std::string_view> gsk_renderer = std::nullopt;  // GSK_RENDERER
    std::optional<std::string_view> gdk_debug = std::nullopt;     // GDK_DEBUG
    std::optional<std::string_view> software_gl = std::nullopt;   // LIBGL_ALWAYS_SOFTWARE
};

// Whether GL runs on a GPU: a render node is there and the user has not asked Mesa to draw in
// software. Without one, every GL call is emulated on the CPU (Mesa's llvmpipe).
bool gpu_drawing(const GlEnvironment& env);

// The variables to set before GTK starts; an empty optional leaves that variable as it is.
struct WindowDrawing {
    std::optional<std::string> gsk_renderer;
    std::optional<std::string> gdk_debug;
};

// With a GPU, or when the user chose a renderer, GTK keeps its own choice. Without a GPU the
// window draws with cairo, and GDK does not set up GL at all ("gl-disable" joins the user's
// GDK_DEBUG flags): GTK's GL renderer on emulated GL keeps the shaders it compiled in the
// program's heap (about 115 MiB more of the program's memory), and its emulation threads cost
// more CPU than cairo's drawing on the main thread, as each frame of the page is drawn whole
// either way.
WindowDrawing choose_window_drawing(const GlEnvironment& env);

}  // namespace corvane::shell
