// The name the export dialog offers: the suggested one, with ".json" added when the name has no
// such ending (compared without case: "Scan.JSON" stays as it is).
#pragma once

#include <string>

namespace corvane::shell {

std::string with_json_extension(std::string path);

}  // namespace corvane::shell
