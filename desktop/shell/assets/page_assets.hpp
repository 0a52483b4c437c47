// The page embedded into this executable; defined by the source generated at build time.
#pragma once

#include "desktop/shell/assets/assets.hpp"

namespace corvane::shell {

AssetTable page_assets();

}  // namespace corvane::shell
