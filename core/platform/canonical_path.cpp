/*
 * Decides containment by comparing two canonical forms, giving up with false as soon as either
 * path cannot be resolved.
 */
#include "core/platform/canonical_path.hpp"

#include "core/platform/platform_path.hpp"

namespace corvane {

bool canonically_within(std::string_view path, std::string_view root) {
    auto target = canonical_entry_path(path);
    if (!target) return false;
    auto base = canonical_path(root);
    if (!base) return false;
    return path_within(*target, *base);
}

}  // namespace corvane
