#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/util/CancellationToken.h"
#include "core/util/Task.h"

namespace quorvel {

// Copies entries of a host into the Downloads folder with one scp run, never over an item
// that is already there: scp writes into a private folder beside the targets, and each item
// is then moved to its own name, or the first free "name (2)" after it.
class FileDownload {
  public:
    struct Request {
        std::optional<std::string> user;
        std::string host;
        std::int64_t port = 22;
        std::vector<std::string> extraSSHArguments;
        // Full remote paths, as listed.
        std::vector<std::string> sources;
        std::filesystem::path destinationFolder;
    };

    // The user's Downloads folder (the XDG user folder, else ~/Downloads, made when
    // missing); absent when there is no usable one.
    static std::optional<std::filesystem::path> downloadsFolder();

    // A backslash before each character scp would take as a pattern.
    static std::string escapeRemotePath(const std::string& path);

    // scp's arguments copying the sources into folder.
    static std::vector<std::string> arguments(const Request& request,
                                              const std::filesystem::path& folder);

    // The free name for name in folder: name itself, else "stem (2).ext", "stem (3).ext"…
    static std::filesystem::path freeName(const std::filesystem::path& folder,
                                          const std::string& name, int attempt);

    // Blocking, for worker threads. Returns the items written, in the sources' order.
    // Throws FileTransfer::TransferError (scp's message) or the process runner's errors;
    // whatever a failed or cancelled copy left is removed.
    static std::vector<std::filesystem::path> run(const Request& request,
                                                  const CancellationToken& token);

    static Task runAsync(Request request,
                         std::function<void(std::vector<std::filesystem::path>)> onDone,
                         std::function<void(std::exception_ptr)> onError);
};

}  // namespace quorvel
