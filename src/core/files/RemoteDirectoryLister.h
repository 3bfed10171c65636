#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/files/DirectoryLister.h"
#include "core/ssh/RemoteToolRunner.h"

namespace quorvel {

// Lists a folder on a host with one ssh run over the tab's shared connection: cd, its path
// and ls -lA, parsed by the long-listing parser line by line as the output arrives. The run is
// bounded in time and in entries, and a stopped run leaves nothing running on the host.
class RemoteDirectoryLister : public DirectoryLister {
  public:
    RemoteDirectoryLister(std::string destination, std::int64_t port,
                          std::optional<std::string> socketPath, ListingBounds bounds = {});

    std::unique_ptr<DirectoryLister> clone() const override;
    DirectoryListing list(const std::string& path, const CancellationToken& token) const override;

    const std::string& destination() const { return destination_; }
    std::int64_t port() const { return port_; }
    const std::optional<std::string>& socketPath() const { return socketPath_; }

    static std::string listingCommand(const std::string& path);
    // "~" and a leading "~/" become "$HOME" for the remote shell; the rest is shell-quoted.
    static std::string quotePath(const std::string& path);
    // What runs the listing on the host, over the tab's connection when it has one.
    RemoteToolRunner runner() const;
    // The listing from ssh's whole output, read as list() reads it while it arrives (see
    // ListingOutputReader); more than maxEntries entries keep the first maxEntries.
    static DirectoryListing parseOutput(std::string_view output, FileEntry::Time now,
                                        std::size_t maxEntries = ListingBounds().maxEntries);

  private:
    std::string destination_;
    std::int64_t port_;
    std::optional<std::string> socketPath_;
    ListingBounds bounds_;
};

}  // namespace quorvel
