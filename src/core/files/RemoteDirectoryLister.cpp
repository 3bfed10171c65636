#include "core/files/RemoteDirectoryLister.h"

#include <glibmm/ustring.h>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/files/ListingOutputReader.h"
#include "core/files/LongListingParser.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/SSHArguments.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/Utf8Text.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

constexpr const char* kHome = "\"$HOME\"";
// What is kept of ssh's error output: enough for any message, never a flood.
constexpr std::size_t kMostErrorBytes = 64 * 1024;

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
    // The path goes between NUL bytes, which no path holds: it may hold line breaks, and what
    // the host's start-up files print comes before it.
    return "cd -- " + quotePath(path) + " && printf '\\0%s\\0' \"$PWD\" && " +
           folderListingCommand();
}

RemoteToolRunner RemoteDirectoryLister::runner() const {
    return RemoteToolRunner(destination_, port_, ConnectionSharing::sshHelperOptions(socketPath_));
}

DirectoryListing RemoteDirectoryLister::parseOutput(std::string_view output, FileEntry::Time now,
                                                    std::size_t maxEntries) {
    ListingOutputReader reader(now, maxEntries);
    reader.read(output);
    return reader.finish();
}

DirectoryListing RemoteDirectoryLister::list(const std::string& path,
                                             const CancellationToken& token) const {
    ListingOutputReader reader(std::chrono::system_clock::now(), bounds_.maxEntries);
    // Entries are counted as they arrive: the run ends at the first one past the bound.
    const auto outcome = runner().runReading(
        listingCommand(path), bounds_.timeLimit,
        [&reader](std::string_view bytes) { return reader.read(bytes); }, kMostErrorBytes, token);
    if (!outcome) {
        const auto seconds = static_cast<unsigned long>(
            std::chrono::ceil<std::chrono::seconds>(bounds_.timeLimit).count());
        throw ListingError(
            compose(ngettext("The host did not finish the listing within %1 second.",
                             "The host did not finish the listing within %1 seconds.", seconds),
                    {std::to_string(seconds)}));
    }
    const auto& result = *outcome;
    if (reader.full()) return reader.finish();
    if (result.status != 0) {
        std::string message = std::string(
            trimmedText(Utf8Text::decodedLossily(result.standardError), Utf8Text::isWhiteSpace));
        if (message.empty())
            message = compose(_("ssh exited with status %1"), {std::to_string(result.status)});
        throw ListingError(message);
    }
    // Names keep their bytes, so every action finds the same file; views show them decoded.
    return reader.finish();
}

}  // namespace quorvel
