#include "core/files/RemoteDirectoryLister.h"

#include <glibmm/ustring.h>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/files/LongListingParser.h"
#include "core/files/StagedUpload.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/SSHArguments.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/Utf8Text.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

constexpr const char* kHome = "\"$HOME\"";

}  // namespace

RemoteDirectoryLister::RemoteDirectoryLister(std::string destination, std::int64_t port,
                                             std::optional<std::string> socketPath,
                                             ListingBounds bounds)
    : destination_(std::move(destination)),
      port_(port),
      socketPath_(std::move(socketPath)),
      bounds_(bounds) {}

std::unique_ptr<DirectoryLister> RemoteDirectoryLister::clone() const {
    return std::make_unique<RemoteDirectoryLister>(*this);
}

std::string RemoteDirectoryLister::quotePath(const std::string& path) {
    if (path.empty() || path == "~") return kHome;
    if (path.starts_with("~/"))
        return std::string(kHome) + "/" + ShellQuoting::quoted(path.substr(2));
    return ShellQuoting::quoted(path);
}

std::string RemoteDirectoryLister::listingCommand(const std::string& path) {
    return "cd -- " + quotePath(path) + " && pwd && " + longListingCommand("-lA", "");
}

RemoteToolRunner RemoteDirectoryLister::runner() const {
    return RemoteToolRunner(destination_, port_, ConnectionSharing::sshHelperOptions(socketPath_));
}

// A long-listing line is a name (at most 255 bytes), a link target (at most a path's 4096)
// and some 60 bytes of facts; a generous average keeps a folder of that many entries whole.
std::size_t RemoteDirectoryLister::outputLimit(std::size_t maxEntries) {
    constexpr std::size_t kBytesPerEntry = 1024;
    constexpr std::size_t kPathLine = 8192;
    return maxEntries * kBytesPerEntry + kPathLine;
}

DirectoryListing RemoteDirectoryLister::parseOutput(std::string_view output, FileEntry::Time now,
                                                    bool cut, std::size_t maxEntries) {
    if (cut) output = output.substr(0, output.rfind('\n') + 1);
    std::size_t start = 0;
    while (start < output.size()) {
        const auto end = std::min(output.find('\n', start), output.size());
        if (output[start] == '/') {
            DirectoryListing listing;
            listing.path = std::string(output.substr(start, end - start));
            const auto rest = end < output.size() ? output.substr(end + 1) : std::string_view();
            listing.entries = parseLongListing(rest, listing.path, now);
            // An upload in progress stages in a hidden folder of its own; it is not the
            // user's until it is moved into place.
            std::erase_if(listing.entries, [](const FileEntry& entry) {
                return entry.name.starts_with(StagedUpload::kPrefix);
            });
            listing.stoppedAtBound = cut || listing.entries.size() > maxEntries;
            if (listing.entries.size() > maxEntries) listing.entries.resize(maxEntries);
            return listing;
        }
        start = end + 1;
    }
    throw ListingError(_("Could not read the remote directory path"));
}

DirectoryListing RemoteDirectoryLister::list(const std::string& path,
                                             const CancellationToken& token) const {
    const auto outcome = runner().runCapped(listingCommand(path), bounds_.timeLimit,
                                            outputLimit(bounds_.maxEntries), token);
    if (!outcome) {
        const auto seconds = static_cast<unsigned long>(
            std::chrono::ceil<std::chrono::seconds>(bounds_.timeLimit).count());
        throw ListingError(
            compose(ngettext("The host did not finish the listing within %1 second.",
                             "The host did not finish the listing within %1 seconds.", seconds),
                    {std::to_string(seconds)}));
    }
    const auto& result = *outcome;
    if (result.outputCut)
        return parseOutput(result.standardOutput, std::chrono::system_clock::now(), true,
                           bounds_.maxEntries);
    if (result.status != 0) {
        std::string message = std::string(
            trimmedText(Utf8Text::decodedLossily(result.standardError), Utf8Text::isWhiteSpace));
        if (message.empty())
            message = compose(_("ssh exited with status %1"), {std::to_string(result.status)});
        throw ListingError(message);
    }
    // Names keep their bytes, so every action finds the same file; views show them decoded.
    return parseOutput(result.standardOutput, std::chrono::system_clock::now(), false,
                       bounds_.maxEntries);
}

}  // namespace quorvel
