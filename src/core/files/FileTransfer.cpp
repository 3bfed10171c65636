#include "core/files/FileTransfer.h"

#include <glib.h>

#include <system_error>

#include "core/terminal/Utf8Text.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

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

std::vector<std::string> FileTransfer::uploadArguments(
    const std::vector<std::filesystem::path>& files, const std::string& destination,
    std::int64_t port, const std::string& remoteDirectory,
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
    arguments.push_back(destination + ":" + folder);
    return arguments;
}

void FileTransfer::upload(const std::vector<std::filesystem::path>& files,
                          const std::string& destination, std::int64_t port,
                          const std::string& remoteDirectory,
                          const std::vector<std::string>& extraArguments,
                          const CancellationToken& token) {
    run(uploadArguments(files, destination, port, remoteDirectory, extraArguments), token);
}

Task FileTransfer::uploadAsync(std::vector<std::filesystem::path> files, std::string destination,
                               std::int64_t port, std::string remoteDirectory,
                               std::vector<std::string> extraArguments,
                               std::function<void()> onDone,
                               std::function<void(std::exception_ptr)> onError) {
    // The folder test reads the disk, so the list is built on the worker too.
    return runInBackground<bool>(
        [files = std::move(files), destination = std::move(destination), port,
         remoteDirectory = std::move(remoteDirectory),
         extraArguments = std::move(extraArguments)](const CancellationToken& token) {
            upload(files, destination, port, remoteDirectory, extraArguments, token);
            return true;
        },
        [onDone = std::move(onDone)](bool) { onDone(); }, std::move(onError));
}

}  // namespace quorvel
