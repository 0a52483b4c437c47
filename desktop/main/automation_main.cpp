// The application as WebDriver end-to-end tests drive it: the same program with automation
// allowed. Built for the tests only and never installed. Its arguments (WebDriver adds its own)
// are ignored, like the application's.
#include "desktop/main/startup.hpp"

int main() { corvane::app::start(corvane::app::Mode::automation); }
