#pragma once

#include <filesystem>
#include <optional>

namespace quorvel {

// The per-user folders for data and settings. An XDG variable counts only when it names an
// absolute folder; otherwise the folder sits under the home folder, taken from HOME or, when
// that is unset or relative, from GLib (which asks the user database). The result is never
// relative, so nothing lands in the working directory.
class UserFolders {
  public:
    // $XDG_DATA_HOME, else ~/.local/share.
    static std::filesystem::path dataHome();
    // $XDG_CACHE_HOME, else ~/.cache.
    static std::filesystem::path cacheHome();
    // $XDG_CONFIG_HOME, else ~/.config.
    static std::filesystem::path configHome();
    // The Downloads folder of the desktop's user folders, else ~/Downloads (made when
    // missing and create is set); absent when neither can be used.
    static std::optional<std::filesystem::path> downloads(bool create = true);
};

}  // namespace quorvel
