#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/files/DirectoryLister.h"
#include "core/ssh/RemoteToolRunner.h"

namespace quorvel {

// Lists a folder on a host with one ssh run over the tab's shared connection: cd, pwd and
// ls -lA, parsed by the long-listing parser. The run is bounded in time and in output, and
// a stopped run leaves nothing running on the host.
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
    // The listing from ssh's output: the first line that starts with "/" is the resolved
    // path, the lines after it the ls output. Output cut at a byte bound loses its last,
    // unfinished line; more than maxEntries entries keep the first maxEntries.
    static DirectoryListing parseOutput(std::string_view output, FileEntry::Time now,
                                        bool cut = false,
                                        std::size_t maxEntries = ListingBounds().maxEntries);
    // The bytes of ssh's output a listing of maxEntries entries may take.
    static std::size_t outputLimit(std::size_t maxEntries);

  private:
    std::string destination_;
    std::int64_t port_;
    std::optional<std::string> socketPath_;
    ListingBounds bounds_;
};

}  // namespace quorvel
