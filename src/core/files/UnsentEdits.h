#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quorvel {

// Saves of host files that never reached their host, kept in Quorvel's cache folder as
// "name (host).ext" for the user to send by hand: from a tab that closed before its last
// upload ended, or from a run that ended without cleaning up. Any thread.
class UnsentEdits {
  public:
    // Unsent Edits in Quorvel's cache folder, made private when missing; absent when unusable.
    static std::optional<std::filesystem::path> folder();
    // A copy of file in folder beside the others, never replacing one; returns where it went.
    // Without a host the name stays as it is. Throws std::system_error.
    static std::filesystem::path keep(const std::filesystem::path& file, const std::string& name,
                                      const std::string& host, const std::filesystem::path& folder);
};

}  // namespace quorvel
