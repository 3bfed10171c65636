#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/files/DirectoryLister.h"

namespace quorvel {

// Lists a folder on a host with one ssh run over the tab's shared connection: cd, pwd and
// ls -lA, parsed by the long-listing parser.
class RemoteDirectoryLister : public DirectoryLister {
  public:
    RemoteDirectoryLister(std::string destination, std::int64_t port,
                          std::optional<std::string> socketPath);

    std::unique_ptr<DirectoryLister> clone() const override;
    DirectoryListing list(const std::string& path, const CancellationToken& token) const override;

    const std::string& destination() const { return destination_; }
    std::int64_t port() const { return port_; }
    const std::optional<std::string>& socketPath() const { return socketPath_; }

    static std::string listingCommand(const std::string& path);
    // "~" and a leading "~/" become "$HOME" for the remote shell; the rest is shell-quoted.
    static std::string quotePath(const std::string& path);
    // Everything after /usr/bin/ssh.
    std::vector<std::string> arguments(const std::string& path) const;
    // The listing from ssh's output: the first line that starts with "/" is the resolved
    // path, the lines after it the ls output.
    static DirectoryListing parseOutput(std::string_view output, FileEntry::Time now);

  private:
    std::string destination_;
    std::int64_t port_;
    std::optional<std::string> socketPath_;
};

}  // namespace quorvel
