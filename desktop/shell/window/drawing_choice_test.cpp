/*
 * Checks the drawing decision with a table of environments, without starting GTK or reading the
 * real variables. Each row goes through both choose_window_drawing and gpu_drawing.
 */
#include <gtest/gtest.h>

#include "desktop/shell/window/drawing_choice.hpp"

namespace corvane::shell {
namespace {

TEST(DrawingChoice, KeepsGtkChoiceWithGpuOrUserRendererElseCairoWithoutGl) {
    // The last three fields are the expected results. An empty optional means that the variable
    // must be left alone, which differs from setting it to an empty text.
    struct Case {
        const char* what;
        GlEnvironment env;
        bool gpu;
        std::optional<std::string> renderer;
        std::optional<std::string> gdk_debug;
    };
    // Fields a row does not name keep their defaults: no render node and no variable set.
    for (const auto& c : std::initializer_list<Case>{
             {"a GPU: GTK chooses", {.render_node = true}, true, std::nullopt, std::nullopt},
             {"no GPU: cairo, GL never set up", {}, false, "cairo", "gl-disable"},
             {"no GPU, the user's renderer wins", {.gsk_renderer = "ngl"}, false, std::nullopt, std::nullopt},
             {"no GPU, the user's cairo is left alone", {.gsk_renderer = "cairo"}, false, std::nullopt, std::nullopt},
             {"no GPU, an empty GSK_RENDERER is no choice", {.gsk_renderer = ""}, false, "cairo", "gl-disable"},
             {"a GPU that Mesa is told not to use", {.render_node = true, .software_gl = "1"}, false, "cairo", "gl-disable"},
             {"software GL asked in words", {.render_node = true, .software_gl = "True"}, false, "cairo", "gl-disable"},
             {"software GL turned off", {.render_node = true, .software_gl = "0"}, true, std::nullopt, std::nullopt},
             {"the user's GDK flags are kept", {.gdk_debug = "events"}, false, "cairo", "events,gl-disable"},
             {"an empty GDK_DEBUG", {.gdk_debug = ""}, false, "cairo", "gl-disable"},
             {"gl-disable already among the flags", {.gdk_debug = "events:gl-disable"}, false, "cairo", std::nullopt},
             {"a flag that only starts like it", {.gdk_debug = "gl-disable-x"}, false, "cairo", "gl-disable-x,gl-disable"},
         }) {
        const auto drawing = choose_window_drawing(c.env);
        EXPECT_EQ(drawing.gsk_renderer, c.renderer) << c.what;
        EXPECT_EQ(drawing.gdk_debug, c.gdk_debug) << c.what;
        // Checked on its own because a user's renderer without a GPU gives the same empty drawing
        // as a GPU does.
        EXPECT_EQ(gpu_drawing(c.env), c.gpu) << c.what;
    }
}

}  // namespace
}  // namespace corvane::shell
