#include "core/files/RemoteReplace.h"

#include <random>

#include "base/Translation.h"
#include "base/WorkerPool.h"
#include "core/files/FileTransfer.h"
#include "core/files/RemoteFileCommands.h"
#include "core/ssh/ShellQuoting.h"

namespace quorvel {

namespace {

// The real path of the target in $r. Output ends in "x" so that a name ending in a newline
// survives the command substitution.
std::string resolvedTarget(const std::string& target) {
    return "r=$(readlink -f -- " + target + " && echo x) || exit 1\nr=${r%?x}\n";
}

std::vector<std::string> copyArguments(const RemoteEndpoint& endpoint,
                                       const std::filesystem::path& file,
                                       const std::string& remotePath) {
    std::vector<std::string> arguments{"-q"};
    arguments.insert(arguments.end(), endpoint.extraSSHArguments.begin(),
                     endpoint.extraSSHArguments.end());
    if (endpoint.port != 22) {
        arguments.push_back("-P");
        arguments.push_back(std::to_string(endpoint.port));
    }
    arguments.push_back("--");
    arguments.push_back(file.string());
    // A target is a plain path to scp over SFTP, never a pattern: it is not escaped.
    arguments.push_back(
        FileTransfer::remoteOperand(endpoint.user, endpoint.host, remotePath, _("upload to")));
    return arguments;
}

}  // namespace

std::string RemoteReplace::shellPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return ShellQuoting::quoted(name);
    if (folder == "~") return "~/" + ShellQuoting::quoted(name);
    std::string joined = folder;
    if (joined.back() != '/') joined += '/';
    joined += name;
    if (joined.rfind("~/", 0) == 0) return "~/" + ShellQuoting::quoted(joined.substr(2));
    return ShellQuoting::quoted(joined);
}

std::string RemoteReplace::prepareScript(const std::string& target, const std::string& hidden) {
    // umask 077 and noclobber: a new file of this user's alone, never one already there.
    // A folder of that name is not replaced by a file.
    return "umask 077\n" + resolvedTarget(target) + "[ -d \"$r\" ] && exit 1\nt=\"${r%/*}/\"" +
           ShellQuoting::quoted(hidden) + "\nset -C\n: > \"$t\" || exit 1\nprintf '%s' \"$t\"\n";
}

std::string RemoteReplace::finishScript(const std::string& target, const std::string& hidden) {
    // Owner before mode: chown clears the set-id bits.
    return resolvedTarget(target) + "t=" + ShellQuoting::quoted(hidden) +
           "\nif [ -e \"$r\" ]; then\n"
           "  o=$(stat -c %u:%g -- \"$r\") && { chown -- \"$o\" \"$t\" 2>/dev/null || "
           "chgrp -- \"${o#*:}\" \"$t\" 2>/dev/null; }\n"
           "  m=$(stat -c %a -- \"$r\") && chmod -- \"$m\" \"$t\" || exit 1\n"
           "fi\nmv -f -- \"$t\" \"$r\"\n";
}

std::string RemoteReplace::hiddenName() {
    constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string name = ".quorvel-upload-";
    for (int i = 0; i < 12; ++i) name += kLetters[pick(source)];
    return name;
}

void RemoteReplace::replace(const RemoteEndpoint& endpoint, const std::filesystem::path& file,
                            const std::string& folder, const std::string& name,
                            const CancellationToken& token) {
    const auto target = shellPath(folder, name);
    const auto hidden =
        RemoteFileCommands::runCommand(endpoint, prepareScript(target, hiddenName()), name, token);
    if (hidden.empty() || hidden.front() != '/')
        throw FileTransfer::TransferError(_("Could not upload \u201C") + name +
                                          _("\u201D: the host gave no place for the copy"));
    try {
        FileTransfer::run(copyArguments(endpoint, file, hidden), token);
        RemoteFileCommands::runCommand(endpoint, finishScript(target, hidden), name, token);
    } catch (...) {
        // Also after a cancel, so the host keeps no half copy; only the program's end stops it.
        try {
            RemoteFileCommands::runCommand(
                endpoint, "rm -f -- " + ShellQuoting::quoted(hidden), name,
                WorkerPool::endOfCallingPool().value_or(CancellationToken()));
        } catch (const std::exception&) {
        }
        throw;
    }
}

void RemoteReplace::replace(const RemoteEndpoint& endpoint, const std::filesystem::path& file,
                            const std::string& remotePath, const CancellationToken& token) {
    const auto slash = remotePath.rfind('/');
    if (slash == std::string::npos) return replace(endpoint, file, "", remotePath, token);
    replace(endpoint, file, slash == 0 ? "/" : remotePath.substr(0, slash),
            remotePath.substr(slash + 1), token);
}

}  // namespace quorvel
