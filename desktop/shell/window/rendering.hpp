// How the window and the page are drawn. With a GPU, GTK and WebKit draw with it, as they do by
// default. Without one (no DRM render node: a virtual display, a plain virtual machine), GL would
// be emulated on the CPU by a software rasterizer, which is slower than plain software drawing
// and costs tens of MiB in every process that loads it; then both draw in software instead.
#pragma once

#include <webkit/webkit.h>

namespace corvane::shell {

// True when the system offers a GPU to draw with (a DRM render node is present).
bool gpu_available();

// Before GTK is initialised: without a GPU the window draws with GTK's cairo renderer, unless the
// user chose a renderer through GSK_RENDERER.
void choose_window_renderer();

// The page's drawing and caches: no accelerated compositing without a GPU, and the cache model
// of a document viewer (the page is one document served from memory; nothing is worth caching).
void configure_page_rendering(WebKitWebContext* context, WebKitWebView* view);

}  // namespace corvane::shell
