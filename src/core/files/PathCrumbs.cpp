/*
 * Splits a folder's path into one crumb per level, root first, each with its own name and the
 * absolute path up to it.
 */
#include "core/files/PathCrumbs.h"

#include <string_view>

namespace quorvel {

std::vector<PathCrumb> pathCrumbs(const std::optional<std::string>& path) {
    if (!path) return {};
    std::vector<PathCrumb> crumbs{{"/", "/"}};
    std::string running;
    std::string_view rest(*path);
    while (!rest.empty()) {
        const auto end = std::min(rest.find('/'), rest.size());
        const auto piece = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Empty pieces are skipped, so "/usr//lib/" gives "/", "/usr" and "/usr/lib", and a
        // relative "a/b" still gives "/a" and "/a/b".
        if (piece.empty()) continue;
        running += "/";
        running += piece;
        crumbs.push_back({std::string(piece), running});
    }
    return crumbs;
}

}  // namespace quorvel
