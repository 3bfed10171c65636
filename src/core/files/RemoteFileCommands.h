#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/CancellationToken.h"
#include "core/files/FileEntry.h"
#include "core/files/RemoteEndpoint.h"

namespace quorvel {

// Small reads of one remote file over ssh, for previews and outside editing. Blocking, for
// worker threads; failures throw ListingError with ssh's or the command's complaint, and the
// process runner's own errors pass through.
class RemoteFileCommands {
  public:
    // The item at path as ls describes it after following links: its kind and size tell a
    // regular file from a folder, a pipe or a device before anything reads it.
    static FileEntry describe(const RemoteEndpoint& endpoint, const std::string& path,
                              const CancellationToken& token);
    // At most count bytes from the start of the file ("head -c").
    static std::string readHead(const RemoteEndpoint& endpoint, const std::string& path,
                                std::int64_t count, const CancellationToken& token);
    // The POSIX cksum of the file's contents: "CRC SIZE".
    static std::string checksum(const RemoteEndpoint& endpoint, const std::string& path,
                                const CancellationToken& token);
    // The same cksum of a local file; empty when it can't be read.
    static std::string localChecksum(const std::filesystem::path& file);

    // Runs command on the host and returns what it printed; what names the file in the
    // complaint when the command says nothing.
    static std::string runCommand(const RemoteEndpoint& endpoint, const std::string& command,
                                  const std::string& what, const CancellationToken& token);

    static std::string headCommand(const std::string& path, std::int64_t count);
    // Everything after /usr/bin/ssh for a remote command.
    static std::vector<std::string> sshArguments(const RemoteEndpoint& endpoint,
                                                 const std::string& command);
};

}  // namespace quorvel
