#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {

// Where temporary copies of remote files go: $XDG_RUNTIME_DIR/Quorvel, else Quorvel in the
// user's cache folder; never the shared /tmp. The folder must be a directory, not a link,
// owned by this user with mode 0700, or nothing is written there. Each use gets a
// subfolder of its own; every subfolder this process made goes at exit.
class PrivateTempFolder {
  public:
    static std::optional<std::filesystem::path> root();
    // A new empty subfolder (mode 0700) whose name starts with prefix.
    static std::optional<std::filesystem::path> makeSubfolder(const std::string& prefix);
    // Removes the subfolders made so far; the removal at exit calls it too.
    static void removeAll();
};

}  // namespace quorvel
