// Corvane: shows where the space on a disk goes. Takes no arguments; exits with status 0 when
// its window is closed, and 101 when it cannot start.
#include "desktop/main/startup.hpp"

int main() { corvane::app::start(corvane::app::Mode::application); }
