#include "core/files/RemoteDirectoryLister.h"

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/files/LongListingParser.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/SSHArguments.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/Utf8Text.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

constexpr const char* kSSHPath = "/usr/bin/ssh";
constexpr const char* kHome = "\"$HOME\"";

}  // namespace

RemoteDirectoryLister::RemoteDirectoryLister(std::string destination, std::int64_t port,
                                             std::optional<std::string> socketPath)
    : destination_(std::move(destination)), port_(port), socketPath_(std::move(socketPath)) {}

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

std::vector<std::string> RemoteDirectoryLister::arguments(const std::string& path) const {
    auto arguments = ConnectionSharing::sshHelperOptions(socketPath_);
    const auto target = SSHArguments::forDestination(destination_, port_);
    arguments.insert(arguments.end(), target.begin(), target.end());
    arguments.push_back(listingCommand(path));
    return arguments;
}

DirectoryListing RemoteDirectoryLister::parseOutput(std::string_view output, FileEntry::Time now) {
    std::size_t start = 0;
    while (start < output.size()) {
        const auto end = std::min(output.find('\n', start), output.size());
        if (output[start] == '/') {
            DirectoryListing listing;
            listing.path = std::string(output.substr(start, end - start));
            const auto rest = end < output.size() ? output.substr(end + 1) : std::string_view();
            listing.entries = parseLongListing(rest, listing.path, now);
            return listing;
        }
        start = end + 1;
    }
    throw ListingError(_("Could not read the remote directory path"));
}

DirectoryListing RemoteDirectoryLister::list(const std::string& path,
                                             const CancellationToken& token) const {
    const auto result = ProcessRunner::run(kSSHPath, arguments(path), token);
    if (result.status != 0) {
        std::string message = std::string(
            trimmedText(Utf8Text::decodedLossily(result.standardError), Utf8Text::isWhiteSpace));
        if (message.empty())
            message = compose(_("ssh exited with status %1"), {std::to_string(result.status)});
        throw ListingError(message);
    }
    // Names keep their bytes, so every action finds the same file; views show them decoded.
    return parseOutput(result.standardOutput, std::chrono::system_clock::now());
}

}  // namespace quorvel
