#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "core/files/RemoteEndpoint.h"

namespace quorvel {

// Replaces a file on a host so that it is always either the old file or the new one: the
// new bytes go to a fresh hidden name beside the file (created private, so nothing is shown
// to others meanwhile), and only once they have all arrived it takes the file's owner where
// the user may set it and its mode, and is renamed over the file. A link is followed, so the
// file it leads to is replaced and the link stays. A failed or cut copy removes the hidden
// file. Blocking, for worker threads; throws with the host's or scp's complaint.
class RemoteReplace {
  public:
    // folder as the browser has it (empty: the login folder; "~" and "~/…" as the shell
    // reads them), name a plain file name in it.
    static void replace(const RemoteEndpoint& endpoint, const std::filesystem::path& file,
                        const std::string& folder, const std::string& name,
                        const CancellationToken& token);
    // The same for an absolute path.
    static void replace(const RemoteEndpoint& endpoint, const std::filesystem::path& file,
                        const std::string& remotePath, const CancellationToken& token);

    // The shell's word for folder/name, with a leading "~" left to expand.
    static std::string shellPath(const std::string& folder, const std::string& name);
    // Makes the hidden file beside what target leads to and prints its absolute path.
    static std::string prepareScript(const std::string& target, const std::string& hiddenName);
    // Gives hidden the target's owner and mode, then renames it over the target.
    static std::string finishScript(const std::string& target, const std::string& hiddenPath);
    // ".quorvel-upload-" and random letters and digits.
    static std::string hiddenName();
};

}  // namespace quorvel
