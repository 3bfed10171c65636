#include "core/files/FileTransfer.h"

#include <arpa/inet.h>
#include <glib.h>

#include <string_view>
#include <system_error>

#include "core/terminal/Utf8Text.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

// Characters that change how scp splits its operand.
constexpr std::string_view kOperandCharacters = ":/@[]";

bool holdsOperandCharacter(std::string_view text) {
    return text.find_first_of(kOperandCharacters) != std::string_view::npos;
}

// An IPv6 address, with an optional zone ("fe80::1%eth0").
bool isIPv6Literal(const std::string& host) {
    const auto percent = host.find('%');
    const std::string address = host.substr(0, percent);
    in6_addr parsed{};
    if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
    return percent == std::string::npos ||
           (percent + 1 < host.size() && !holdsOperandCharacter(host.substr(percent + 1)));
}

bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

void FileTransfer::run(const std::vector<std::string>& arguments, const CancellationToken& token) {
    const auto result = ProcessRunner::run(kScpPath, arguments, token);
    if (result.status == 0) return;
    const auto& stderrBytes = result.standardError;
    std::string message;
    if (g_utf8_validate(stderrBytes.data(), static_cast<gssize>(stderrBytes.size()), nullptr))
        message = Utf8Text::trimmed(stderrBytes);
    if (message.empty()) message = "scp exited with status " + std::to_string(result.status);
    throw TransferError(message);
}

std::string FileTransfer::remoteOperand(const std::optional<std::string>& user,
                                        const std::string& host, const std::string& folder) {
    std::string operand;
    if (user && !user->empty()) {
        if (user->find_first_of(":/[]") != std::string::npos)
            throw TransferError("Can\u2019t upload as \u201C" + *user +
                                "\u201D: the user name holds one of / : [ ].");
        operand = *user + "@";
    }
    if (isIPv6Literal(host)) {
        operand += "[" + host + "]";
    } else if (host.empty() || holdsOperandCharacter(host)) {
        throw TransferError("Can\u2019t upload to \u201C" + host +
                            "\u201D: it is neither a host name nor an IP address.");
    } else {
        operand += host;
    }
    return operand + ":" + folder;
}

std::vector<std::string> FileTransfer::uploadArguments(
    const std::vector<std::filesystem::path>& files, const std::optional<std::string>& user,
    const std::string& host, std::int64_t port, const std::string& remoteDirectory,
    const std::vector<std::string>& extraArguments) {
    std::vector<std::string> arguments{"-q"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    for (const auto& file : files) {
        if (isFolder(file)) {
            arguments.push_back("-r");
            break;
        }
    }
    if (port != 22) {
        arguments.push_back("-P");
        arguments.push_back(std::to_string(port));
    }
    // Nothing after this point is read as an option, whatever a host or file name starts with.
    arguments.push_back("--");
    for (const auto& file : files) arguments.push_back(file.string());
    std::string folder = remoteDirectory;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    arguments.push_back(remoteOperand(user, host, folder));
    return arguments;
}

void FileTransfer::upload(const std::vector<std::filesystem::path>& files,
                          const std::optional<std::string>& user, const std::string& host,
                          std::int64_t port, const std::string& remoteDirectory,
                          const std::vector<std::string>& extraArguments,
                          const CancellationToken& token) {
    run(uploadArguments(files, user, host, port, remoteDirectory, extraArguments), token);
}

Task FileTransfer::uploadAsync(std::vector<std::filesystem::path> files,
                               std::optional<std::string> user, std::string host, std::int64_t port,
                               std::string remoteDirectory, std::vector<std::string> extraArguments,
                               std::function<void()> onDone,
                               std::function<void(std::exception_ptr)> onError) {
    // The folder test reads the disk, so the list is built on the worker too.
    return runInBackground<bool>(
        [files = std::move(files), user = std::move(user), host = std::move(host), port,
         remoteDirectory = std::move(remoteDirectory),
         extraArguments = std::move(extraArguments)](const CancellationToken& token) {
            upload(files, user, host, port, remoteDirectory, extraArguments, token);
            return true;
        },
        [onDone = std::move(onDone)](bool) { onDone(); }, std::move(onError));
}

}  // namespace quorvel
