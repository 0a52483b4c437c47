// Lets a WebDriver session drive the page: used by the test executable only. The session gets
// the window's own view, which has already loaded the page.
#pragma once

#include <webkit/webkit.h>

#include "desktop/shell/app_config.hpp"

namespace corvane::shell {

void serve_automation_sessions(WebKitWebContext* context, const AppConfig& config, WebKitWebView* view);

}  // namespace corvane::shell
