#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// One level of the shown folder's path, for jumping up to it.
struct PathCrumb {
    std::string name;  // "/" for the root, else the folder's own name
    std::string path;  // always absolute
    bool operator==(const PathCrumb&) const = default;
};

// The crumbs of a folder, root first, the folder itself last; none without a folder.
std::vector<PathCrumb> pathCrumbs(const std::optional<std::string>& path);

}  // namespace quorvel
