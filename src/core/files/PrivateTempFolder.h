#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Where temporary copies of remote files go: $XDG_RUNTIME_DIR/Quorvel, else Quorvel in the
// user's cache folder; never the shared /tmp. The folder must be a directory, not a link,
// owned by this user with mode 0700, or nothing is written there. Each use gets a
// subfolder of its own, inside a folder of this run's that the run holds locked while it
// lives; every subfolder this process made goes at exit, and what a run that ended without
// cleaning up (a crash, a kill) left goes at a later start.
class PrivateTempFolder {
  public:
    static std::optional<std::filesystem::path> root();
    // A new empty subfolder (mode 0700) whose name starts with prefix. A host, when given,
    // is noted beside it, so that a copy a run leaves in it can be named after its host.
    static std::optional<std::filesystem::path> makeSubfolder(const std::string& prefix,
                                                              const std::string& host = {});
    // Removes the subfolders made so far; the removal at exit calls it too.
    static void removeAll();

    // Removes from root what runs no longer alive left there. The copies in their "edit"
    // folders, which may hold saves that never reached the host, go to Unsent Edits first, as
    // "name (host).ext"; returns where they went. Another run's folders stay as long as it
    // holds them. Any thread.
    static std::vector<std::filesystem::path> removeLeftovers();
    // removeLeftovers on a worker thread, telling the user where kept copies went; called
    // once at start.
    static void removeLeftoversInBackground();
};

}  // namespace quorvel
