/*
 * Copies files to and from a host by running the local scp, always pinned to its SFTP mode with
 * -s, and refuses to copy when that scp lacks the option. The argument builders check the user and
 * host, build the scp operands and put "--" before them; run launches scp and turns a failure's
 * standard error into one message. Each download item is copied into a fresh staging folder inside
 * the target folder and then renamed into place under the first free numbered name, so no existing
 * file is replaced. Staging folders matching the prefix can be swept on a worker thread.
 */
#include "core/files/FileTransfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "base/WorkerPool.h"
#include "core/files/StaleFolders.h"
#include "core/ssh/SSHNameRule.h"
#include "core/util/Utf8Text.h"
#include "platform/ProcessRunner.h"
#include "platform/UserFolders.h"

namespace quorvel {

namespace {

// Characters that change how scp splits its operand.
constexpr std::string_view kOperandCharacters = ":/@[]";

bool holdsOperandCharacter(std::string_view text) {
    return text.find_first_of(kOperandCharacters) != std::string_view::npos;
}

// An IPv6 address, with an optional zone ("fe80::1%eth0").
bool isIPv6Literal(const std::string& host) {
    // Only the part before '%' must parse as IPv6. A zone, when present, must be non-empty and
    // free of operand characters, so "fe80::1%eth0" passes while "fe80::1%" and "fe80::1%a:b"
    // fail.
    const auto percent = host.find('%');
    const std::string address = host.substr(0, percent);
    in6_addr parsed{};
    if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
    return percent == std::string::npos ||
           (percent + 1 < host.size() && !holdsOperandCharacter(host.substr(percent + 1)));
}

bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    // Any error, such as a missing path, counts as not a folder; is_directory follows links, so a
    // link to a folder counts as one.
    return std::filesystem::is_directory(path, error);
}

constexpr std::string_view kStagingPrefix = ".quorvel-download-";

// A private folder beside the target, removed with whatever is left in it.
class StagingFolder {
  public:
    explicit StagingFolder(const std::filesystem::path& parent) {
        // mkdtemp replaces the six trailing X's in place and creates the folder with owner-only
        // access, which is why the pattern is built in a writable string.
        std::string pattern = (parent / (std::string(kStagingPrefix) + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw FileTransfer::TransferError(
                compose(_("Could not write to %1: %2"),
                        {parent.string(), std::generic_category().message(errno)}));
        path_ = pattern;
    }
    // Runs on every way out of a download pass, including a thrown error, so a partial copy is
    // removed; removal errors are ignored because a destructor must not throw.
    ~StagingFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Not copyable, so one object alone removes the folder.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace

std::vector<std::string> FileTransfer::pinnedArguments(const std::vector<std::string>& arguments,
                                                       bool scpOffersSFTPFlag) {
    // There is no fallback to scp's default mode: without -s, every transfer throws here.
    if (!scpOffersSFTPFlag)
        throw TransferError(
            _("The scp on this computer has no -s option, so Quorvel can\u2019t keep it to the "
              "SFTP protocol, and a file name could run as a command on the host. Install "
              "OpenSSH 8.7 or later to copy files."));
    // -s goes first, ahead of the "--" that the argument builders add.
    std::vector<std::string> pinned{"-s"};
    pinned.insert(pinned.end(), arguments.begin(), arguments.end());
    return pinned;
}

bool FileTransfer::usageOffersSFTPFlag(std::string_view usage) {
    // From "usage: scp [-Rrs] ..." the flags are "Rrs", which hold 's'. Text with no such prefix,
    // or no ']' after it, yields false.
    constexpr std::string_view kFlagsStart = "usage: scp [-";
    const auto start = usage.find(kFlagsStart);
    if (start == std::string_view::npos) return false;
    const auto flags = usage.substr(start + kFlagsStart.size());
    const auto end = flags.find(']');
    return end != std::string_view::npos &&
           flags.substr(0, end).find('s') != std::string_view::npos;
}

bool FileTransfer::scpOffersSFTPFlag() {
    // scp without arguments prints its usage and fails; the answer can't change while the
    // program runs.
    static const bool offered = [] {
        try {
            const auto result = ProcessRunner::run(kScpPath, {}, CancellationToken());
            return usageOffersSFTPFlag(result.standardError);
        } catch (const std::exception&) {
            return false;
        }
    }();
    return offered;
}

namespace {

// A line of the host's shell saying that it found no sftp-server: Dropbear starts the
// subsystem through the login shell ("sh: /usr/lib/sftp-server: not found").
bool namesMissingServer(std::string_view message) {
    // The last line may have no newline, so both the line end and the prefix removal are clamped
    // to the message's size.
    while (!message.empty()) {
        const auto end = std::min(message.find('\n'), message.size());
        const auto line = message.substr(0, end);
        if (line.find("sftp-server") != std::string_view::npos &&
            (line.ends_with("not found") || line.ends_with("No such file or directory")))
            return true;
        message.remove_prefix(std::min(end + 1, message.size()));
    }
    return false;
}

// What scp says when the host refuses the sftp subsystem: ssh's own words, or over a shared
// connection (whose master keeps them) only scp's "Connection closed", with nothing before or
// with the host's shell saying it found no sftp-server.
bool isRefusedSFTPSession(std::string_view message) {
    if (message.find("subsystem request failed") != std::string_view::npos ||
        message.find("Request for subsystem 'sftp' failed") != std::string_view::npos)
        return true;
    constexpr std::string_view kClosed = "scp: Connection closed";
    if (!message.ends_with(kClosed)) return false;
    if (namesMissingServer(message)) return true;
    // The text before "scp: Connection closed" can only be a program path: "/usr/bin/scp:
    // Connection closed" leaves "/usr/bin/", which ends in '/' and holds no space or newline. Any
    // earlier line makes the prefix fail the test.
    const auto program = message.substr(0, message.size() - kClosed.size());
    return program.empty() ||
           (program.back() == '/' && program.find_first_of(" \n") == std::string_view::npos);
}

}  // namespace

void FileTransfer::run(const std::vector<std::string>& arguments, const CancellationToken& token) {
    const auto result =
        ProcessRunner::run(kScpPath, pinnedArguments(arguments, scpOffersSFTPFlag()), token);
    if (result.status == 0) return;
    throw TransferError(failureMessage(result.status, result.standardError));
}

std::string FileTransfer::failureMessage(int status, std::string_view standardError) {
    std::string message;
    // Standard error is used only when it is valid UTF-8, and then trimmed. Otherwise, or when
    // nothing remains, the exit status is reported, e.g. "scp exited with status 1".
    if (g_utf8_validate(standardError.data(), static_cast<gssize>(standardError.size()), nullptr))
        message = std::string(trimmedText(standardError, Utf8Text::isWhiteSpace));
    if (message.empty()) return compose(_("scp exited with status %1"), {std::to_string(status)});
    // This check comes after trimming because a trailing newline would defeat the ends_with tests
    // in isRefusedSFTPSession.
    if (isRefusedSFTPSession(message)) return noSFTPServiceMessage();
    return message;
}

std::string FileTransfer::noSFTPServiceMessage() {
    return _("The host offers no SFTP service, which copying files needs.");
}

std::string FileTransfer::remoteOperand(const std::optional<std::string>& user,
                                        const std::string& host, const std::string& folder,
                                        Direction direction) {
    const bool upload = direction == Direction::upload;
    // The shared name rule runs first, so its message wins over the checks below.
    if (auto problem = SSHNameRule::problem(user, host))
        throw TransferError(compose(
            upload ? _("Can\u2019t upload. %1") : _("Can\u2019t download. %1"), {*problem}));
    std::string operand;
    if (user && !user->empty()) {
        // ':', '/', '[' and ']' in a user name could change where scp splits the operand, so they
        // are refused; an empty user adds no "user@", the same as none.
        if (user->find_first_of(":/[]") != std::string::npos)
            throw TransferError(compose(
                upload
                    ? _("Can\u2019t upload as \u201C%1\u201D: the user name holds one of / : [ ].")
                    : _("Can\u2019t download as \u201C%1\u201D: the user name holds one of / : "
                        "[ ]."),
                {*user}));
        operand = *user + "@";
    }
    // Brackets keep the address's colons from being read as the host and path separator: user
    // "admin", host "fe80::1%eth0" and folder "/srv/" give "admin@[fe80::1%eth0]:/srv/".
    if (isIPv6Literal(host)) {
        operand += "[" + host + "]";
    } else if (host.empty() || holdsOperandCharacter(host)) {
        throw TransferError(compose(upload ? _("Can\u2019t upload to \u201C%1\u201D: it is neither "
                                               "a host name nor an IP address.")
                                           : _("Can\u2019t download from \u201C%1\u201D: it is "
                                               "neither a host name nor an IP address."),
                                    {host}));
    } else {
        operand += host;
    }
    return operand + ":" + folder;
}

std::vector<std::string> FileTransfer::uploadArguments(
    const std::vector<std::filesystem::path>& files, const std::optional<std::string>& user,
    const std::string& host, std::int64_t port, const std::string& remoteDirectory,
    const std::vector<std::string>& extraArguments) {
    // -q turns off scp's progress meter. The extra arguments come before "--" and are therefore
    // read as options.
    std::vector<std::string> arguments{"-q"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // One folder anywhere in the list turns on -r for the whole call.
    for (const auto& file : files) {
        if (isFolder(file)) {
            arguments.push_back("-r");
            break;
        }
    }
    // 22 is scp's default port, so -P is added only for others, e.g. 2222 gives "-P" and "2222".
    if (port != 22) {
        arguments.push_back("-P");
        arguments.push_back(std::to_string(port));
    }
    // Nothing after this point is read as an option, whatever a host or file name starts with.
    arguments.push_back("--");
    for (const auto& file : files) arguments.push_back(file.string());
    std::string folder = remoteDirectory;
    // "/srv/in" becomes "/srv/in/". An empty folder stays empty, which gives "host:", and scp
    // reads that as the login's home folder.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    arguments.push_back(remoteOperand(user, host, folder));
    return arguments;
}

std::string FileTransfer::escapeRemotePath(std::string_view path) {
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        // Glob characters and the backslash itself are escaped, so the remote source is matched
        // literally: "a*b[1].txt" becomes "a\*b\[1].txt".
        if (c == '*' || c == '?' || c == '[' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::vector<std::string> FileTransfer::downloadArguments(
    const DownloadItem& item, const std::optional<std::string>& user, const std::string& host,
    std::int64_t port, const std::filesystem::path& target,
    const std::vector<std::string>& extraArguments) {
    // Always recursive: a link to a folder lists as a link, and only -r copies what it
    // leads to; for a plain file -r changes nothing.
    std::vector<std::string> arguments{"-q", "-r"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    if (port != 22) {
        arguments.push_back("-P");
        arguments.push_back(std::to_string(port));
    }
    arguments.push_back("--");
    arguments.push_back(
        remoteOperand(user, host, escapeRemotePath(item.remotePath), Direction::download));
    // Only the remote source is escaped; the local target follows "--" unchanged.
    arguments.push_back(target.string());
    return arguments;
}

std::string FileTransfer::safeLocalName(std::string_view remoteName) {
    std::string name;
    Utf8Text::forEachCharacter(remoteName, [&](char32_t c, std::size_t offset, std::size_t length) {
        // '/' and each control character become '_', and every other character keeps its original
        // bytes, so "a/b\tc" becomes "a_b_c".
        if (c == '/' || Utf8Text::isControl(c))
            name += '_';
        else
            name.append(remoteName.substr(offset, length));
    });
    // These names would point at the staging folder or its parent instead of a new entry inside
    // it, so they become "_".
    if (name.empty() || name == "." || name == "..") return "_";
    return name;
}

std::string FileTransfer::numberedName(const std::string& name, int number, bool isFolder) {
    return markedName(name, std::to_string(number), isFolder);
}

std::pair<std::string, std::string> FileTransfer::nameParts(const std::string& name,
                                                            bool isFolder) {
    // The split is at the last dot: "archive.tar.gz" gives "archive.tar" and ".gz", so the marked
    // name is "archive.tar (2).gz". Folders, names without a dot, ".bashrc" and "notes." keep the
    // whole name as the base.
    const auto dot = name.rfind('.');
    if (isFolder || dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string FileTransfer::markedName(const std::string& name, const std::string& text,
                                     bool isFolder) {
    const auto [base, extension] = nameParts(name, isFolder);
    return base + " (" + text + ")" + extension;
}

std::filesystem::path FileTransfer::placeWithoutOverwriting(const std::filesystem::path& staged,
                                                            const std::filesystem::path& folder,
                                                            const std::string& name,
                                                            bool isFolder) {
    // Tries the plain name, then "name (1)", "name (2)" and so on. RENAME_NOREPLACE makes each
    // test-and-move one step that fails with EEXIST instead of replacing an entry that appeared
    // meanwhile. The loop ends only on success or another error. The staging folder lies inside
    // folder, so the rename stays on one file system.
    for (int number = 0;; ++number) {
        const auto candidate = folder / (number == 0 ? name : numberedName(name, number, isFolder));
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) ==
            0)
            return candidate;
        if (errno != EEXIST)
            throw TransferError(
                compose(_("Could not save \u201C%1\u201D: %2"),
                        {candidate.filename().string(), std::generic_category().message(errno)}));
    }
}

std::vector<std::filesystem::path> FileTransfer::download(
    const std::vector<DownloadItem>& items, const std::optional<std::string>& user,
    const std::string& host, std::int64_t port, const std::filesystem::path& localFolder,
    const std::vector<std::string>& extraArguments, const CancellationToken& token) {
    std::vector<std::filesystem::path> placed;
    for (const auto& item : items) {
        // Each item gets its own staging folder, removed at the end of the pass. When an item
        // fails, earlier items stay where they were placed, and later items are not tried.
        const StagingFolder staging(localFolder);
        const std::string name = safeLocalName(item.name);
        const auto staged = staging.path() / name;
        run(downloadArguments(item, user, host, port, staged, extraArguments), token);
        std::error_code missing;
        // symlink_status does not follow links, so a copied link that leads nowhere still counts
        // as arrived. A zero exit status with nothing staged gets its own error.
        if (!std::filesystem::exists(std::filesystem::symlink_status(staged, missing)))
            throw TransferError(compose(_("scp copied nothing for \u201C%1\u201D"), {name}));
        // A link to a folder arrives as a folder and is numbered like one.
        placed.push_back(
            placeWithoutOverwriting(staged, localFolder, name, item.isFolder || isFolder(staged)));
    }
    return placed;
}

void FileTransfer::removeStaleStagingFolders(const std::filesystem::path& folder,
                                             std::filesystem::file_time_type madeBefore) {
    removeStaleFolders(folder, kStagingPrefix, madeBefore);
}

void FileTransfer::removeStaleStagingFoldersInBackground() {
    // The cutoff is read on the caller's thread at the call, not when the worker reaches the task.
    const auto startedAt = std::filesystem::file_time_type::clock::now();
    WorkerPool::current().post([startedAt] {
        // Without a downloads folder, nothing is swept.
        if (const auto downloads = UserFolders::downloads(false))
            removeStaleStagingFolders(*downloads, startedAt);
    });
}

Task FileTransfer::downloadAsync(std::vector<DownloadItem> items, std::optional<std::string> user,
                                 std::string host, std::int64_t port,
                                 std::filesystem::path localFolder,
                                 std::vector<std::string> extraArguments,
                                 std::function<void(std::vector<std::filesystem::path>)> onDone,
                                 std::function<void(std::exception_ptr)> onError) {
    // The arguments are moved into the task, so it owns its data once the caller returns; the
    // token it receives goes to every scp run.
    return runInBackground<std::vector<std::filesystem::path>>(
        [items = std::move(items), user = std::move(user), host = std::move(host), port,
         localFolder = std::move(localFolder),
         extraArguments = std::move(extraArguments)](const CancellationToken& token) {
            return download(items, user, host, port, localFolder, extraArguments, token);
        },
        std::move(onDone), std::move(onError));
}

}  // namespace quorvel
