#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "base/Translation.h"

namespace quorvel {

// Copies files between this computer and a host, one /usr/bin/scp run per copy. No state.
class FileTransfer {
  public:
    // A failed copy; what() is the text shown to the user.
    class TransferError : public std::runtime_error {
      public:
        explicit TransferError(const std::string& message) : std::runtime_error(message) {}
        std::string message() const { return what(); }
    };

    static constexpr const char* kScpPath = "/usr/bin/scp";

    // One item on the host to copy here: its full path, its name as listed, and whether it
    // is known to be a folder (a folder's copy is named "name (n)" beside an earlier one).
    struct DownloadItem {
        std::string remotePath;
        std::string name;
        bool isFolder = false;
    };

    // Runs scp with "-s" and then these arguments on the calling (worker) thread. Throws
    // TransferError on a non-zero status, or before anything runs when this computer's scp
    // has no -s; launch and cancellation errors of the process runner pass through.
    static void run(const std::vector<std::string>& arguments, const CancellationToken& token);

    // Remote paths go to scp unquoted, which is safe only over SFTP: the legacy protocol
    // hands them to a remote shell. "-s" pins SFTP; an scp without it is refused.
    static std::vector<std::string> pinnedArguments(const std::vector<std::string>& arguments,
                                                    bool scpOffersSFTPFlag);
    // The message of a failed scp: its own words, or what they mean when they are all a
    // host without an SFTP service gets from it.
    static std::string failureMessage(int status, std::string_view standardError);
    // That meaning.
    static std::string noSFTPServiceMessage();
    // Whether scp's usage text lists -s among its flags.
    static bool usageOffersSFTPFlag(std::string_view usage);
    // Asks /usr/bin/scp once per run of the program.
    static bool scpOffersSFTPFlag();

    // scp's operand for folder on the host: [user@]host:folder, with an IPv6 literal in
    // brackets. scp splits the operand itself, at the first ":" outside brackets and the
    // last "@", and takes it for a local path when a "/" comes first; so a host that is not
    // a host name, an IPv4 address or an IPv6 literal, or a user with any of / : [ ], would
    // send the copy somewhere else, and throws TransferError. So does a name that ssh itself
    // refuses (blanks, control characters, a leading "-"). An empty user is none.
    static std::string remoteOperand(const std::optional<std::string>& user,
                                     const std::string& host, const std::string& folder,
                                     const std::string& verb = _("upload"));

    // The scp arguments that copy files into remoteDirectory on the host (empty: the login
    // folder). The remote directory is one argument and is never quoted for a shell: scp's
    // default SFTP mode hands it to the server as a path, so no remote shell reads it.
    // Throws TransferError as remoteOperand does. Uploads copy into a hidden folder this way
    // (StagedUpload), never straight to the names they are for.
    static std::vector<std::string> uploadArguments(const std::vector<std::filesystem::path>& files,
                                                    const std::optional<std::string>& user,
                                                    const std::string& host, std::int64_t port,
                                                    const std::string& remoteDirectory,
                                                    const std::vector<std::string>& extraArguments);

    // A backslash before every "*", "?", "[" and "\\", so that scp takes a remote source
    // path literally instead of as a pattern.
    static std::string escapeRemotePath(std::string_view path);

    // The scp arguments that copy one item from the host to target, a local path that does
    // not exist yet. Always recursive, so a folder or a link to one copies whole.
    static std::vector<std::string> downloadArguments(
        const DownloadItem& item, const std::optional<std::string>& user, const std::string& host,
        std::int64_t port, const std::filesystem::path& target,
        const std::vector<std::string>& extraArguments);

    // A name from the host as one harmless local file name: "/" and control characters
    // become "_", and ".", ".." or nothing becomes "_".
    static std::string safeLocalName(std::string_view remoteName);
    // "name (n).ext" (or "name (n)" for a folder or a name without extension).
    static std::string numberedName(const std::string& name, int number, bool isFolder);
    // The name split where those marks go: the part before, and the extension (or nothing).
    static std::pair<std::string, std::string> nameParts(const std::string& name, bool isFolder);
    // "name (mark).ext", by the same rule.
    static std::string markedName(const std::string& name, const std::string& mark, bool isFolder);
    // Moves staged into folder under name, or the first free "name (n).ext"; never replaces
    // anything. Returns the path it took.
    static std::filesystem::path placeWithoutOverwriting(const std::filesystem::path& staged,
                                                         const std::filesystem::path& folder,
                                                         const std::string& name, bool isFolder);

    // Blocking download for worker threads: each item is copied into a private folder
    // inside localFolder first, then moved to a free name there, so a failed or cut copy
    // leaves nothing behind and nothing existing is replaced. Returns the local paths, in
    // order. Throws as run does, and stops at the first failure.
    static std::vector<std::filesystem::path> download(
        const std::vector<DownloadItem>& items, const std::optional<std::string>& user,
        const std::string& host, std::int64_t port, const std::filesystem::path& localFolder,
        const std::vector<std::string>& extraArguments, const CancellationToken& token);

    // Removes the private folders that downloads into folder left behind when the program
    // was killed mid-copy: those made before madeBefore, so none this run still uses.
    static void removeStaleStagingFolders(const std::filesystem::path& folder,
                                          std::filesystem::file_time_type madeBefore);
    // The same for the Downloads folder, on a worker thread; called once at start.
    static void removeStaleStagingFoldersInBackground();

    static Task downloadAsync(std::vector<DownloadItem> items, std::optional<std::string> user,
                              std::string host, std::int64_t port,
                              std::filesystem::path localFolder,
                              std::vector<std::string> extraArguments,
                              std::function<void(std::vector<std::filesystem::path>)> onDone,
                              std::function<void(std::exception_ptr)> onError);
};

}  // namespace quorvel
