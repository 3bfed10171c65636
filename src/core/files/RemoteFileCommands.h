#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/CancellationToken.h"
#include "core/files/FileEntry.h"
#include "core/files/RemoteEndpoint.h"

namespace quorvel {

// A file's contents summed each way a host may sum them, to be compared with the host's own
// sum (RemoteFileCommands::checksum): POSIX cksum where the host has it, else md5sum or
// sha256sum, which hosts without cksum (busybox) have.
struct ContentChecksums {
    std::string cksum;   // "CRC SIZE"
    std::string md5;     // lower-case hex
    std::string sha256;  // lower-case hex

    // Whether the host's sum is of these contents.
    bool matches(std::string_view hostChecksum) const;
    bool empty() const { return cksum.empty(); }
    bool operator==(const ContentChecksums&) const = default;
};

// Small reads of one remote file over ssh, for previews and outside editing, each run by the
// host's sh whatever the login shell. Blocking, for worker threads; failures throw
// ListingError with ssh's or the command's complaint, and the process runner's own errors pass
// through.
class RemoteFileCommands {
  public:
    // The item at path as ls describes it after following links: its kind and size tell a
    // regular file from a folder, a pipe or a device before anything reads it.
    static FileEntry describe(const RemoteEndpoint& endpoint, const std::string& path,
                              const CancellationToken& token);
    // At most count bytes from the start of the file ("head -c").
    static std::string readHead(const RemoteEndpoint& endpoint, const std::string& path,
                                std::int64_t count, const CancellationToken& token);
    // The host's sum of the file's contents, with its kind: "cksum CRC SIZE", "md5 HEX" or
    // "sha256 HEX", by the first of cksum, md5sum, sha256sum and md5 the host has.
    static std::string checksum(const RemoteEndpoint& endpoint, const std::string& path,
                                const CancellationToken& token);
    static std::string checksumCommand(const std::string& path);
    // The sums of a local file; empty when it can't be read.
    static ContentChecksums localChecksum(const std::filesystem::path& file);

    // Runs command on the host, in sh, and returns what it printed; what names the file in
    // the complaint when the command says nothing.
    static std::string runCommand(const RemoteEndpoint& endpoint, const std::string& command,
                                  const std::string& what, const CancellationToken& token);

    static std::string headCommand(const std::string& path, std::int64_t count);
    // Everything after /usr/bin/ssh for a remote command (which the login shell reads).
    static std::vector<std::string> sshArguments(const RemoteEndpoint& endpoint,
                                                 const std::string& command);
};

}  // namespace quorvel
