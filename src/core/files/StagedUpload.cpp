#include "core/files/StagedUpload.h"

#include <map>
#include <random>
#include <sstream>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "base/WorkerPool.h"
#include "core/files/RemoteFileCommands.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/HostToolRunner.h"
#include "core/ssh/ShellQuoting.h"
#include "core/util/Utf8Text.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

constexpr const char* kSSHPath = "/usr/bin/ssh";

// Runs script in sh on the host, handed over on standard input so that no length limit of an
// argument applies, within limit. Returns what it printed; throws TransferError with its
// complaint, and CancelledError when the token ends first.
std::string runScript(const RemoteEndpoint& endpoint, const std::string& script,
                      std::chrono::milliseconds limit, const CancellationToken& token) {
    const auto arguments = RemoteFileCommands::sshArguments(endpoint, "sh -s");
    const auto result =
        HostToolRunner::withTimeout(limit, token, [&](const CancellationToken& inner) {
            return ProcessRunner::run(kSSHPath, arguments, inner, script);
        });
    if (!result) throw FileTransfer::TransferError(_("The host did not answer in time."));
    if (result->status == 0) return result->standardOutput;
    std::string message = std::string(
        trimmedText(Utf8Text::decodedLossily(result->standardError), Utf8Text::isWhiteSpace));
    if (message.empty()) message = _("ssh exited with status ") + std::to_string(result->status);
    throw FileTransfer::TransferError(message);
}

std::string sentences(std::string first, const std::string& second) {
    if (!first.empty() && first.back() != '.' && first.back() != '!' && first.back() != '?')
        first += '.';
    return first + " " + second;
}

// The token a removal runs under: the program's end, not the upload's own, which may be
// what cut it.
CancellationToken removalToken() {
    return WorkerPool::endOfCallingPool().value_or(CancellationToken());
}

std::string stagedPath(const StagedUpload::Place& place, std::size_t group,
                       const StagedUpload::Item& item) {
    return place.name + "/" + std::to_string(group) + "/" + StagedUpload::sourceName(item.file);
}

std::string folderPath(const std::string& absolute, const std::string& name) {
    return absolute == "/" ? "/" + name : absolute + "/" + name;
}

// Over a shared connection scp says no more than "Connection closed" both when the host
// refuses SFTP and when the connection went down mid-copy; its master tells which.
std::string copyFailure(const RemoteEndpoint& endpoint, const std::string& message) {
    if (message != FileTransfer::noSFTPServiceMessage()) return message;
    constexpr std::string_view kControlPath = "ControlPath=";
    for (const auto& argument : endpoint.extraSSHArguments) {
        if (!argument.starts_with(kControlPath)) continue;
        if (!ConnectionSharing::isMuxMasterAlive(argument.substr(kControlPath.size()),
                                                 endpoint.destination(), removalToken()))
            return _("The connection to the host was lost.");
    }
    return message;
}

}  // namespace

std::string StagedUpload::stagingName() {
    constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string name = kPrefix;
    for (int i = 0; i < 12; ++i) name += kLetters[pick(source)];
    return name;
}

std::string StagedUpload::sourceName(const std::filesystem::path& file) {
    auto name = file.filename().string();
    if (name.empty()) name = file.parent_path().filename().string();
    return name;
}

std::string StagedUpload::changeDirectory(const std::string& folder) {
    if (folder.empty() || folder == "~") return "cd || exit 1\n";
    if (folder.rfind("~/", 0) == 0)
        return "cd ~/" + ShellQuoting::quoted(folder.substr(2)) + " || exit 1\n";
    return "cd -- " + ShellQuoting::quoted(folder) + " || exit 1\n";
}

std::vector<std::size_t> StagedUpload::groupsFor(const std::vector<Item>& items) {
    std::map<std::string, std::size_t> usesOfName;
    std::vector<std::size_t> groups;
    for (const auto& item : items) groups.push_back(usesOfName[sourceName(item.file)]++);
    return groups;
}

std::string StagedUpload::prepareScript(const Place& place, std::size_t groupCount) {
    const auto name = ShellQuoting::quoted(place.name);
    // Only folders of this user that nothing was written into for a while: a running copy
    // writes into its own all the time. find is trusted only when it read everything.
    std::string script = "umask 077\n" + changeDirectory(place.folder) + "for q in " + kPrefix +
                         "*; do\n"
                         "  [ -O \"$q\" ] && [ ! -L \"$q\" ] || continue\n"
                         "  f=$(find \"$q\" -mmin -" +
                         std::to_string(kStaleMinutes) +
                         " 2>/dev/null) && [ -z \"$f\" ] && rm -rf -- \"$q\" 2>/dev/null\n"
                         "done\n"
                         "mkdir -- " +
                         name + " || exit 1\n";
    for (std::size_t group = 0; group < groupCount; ++group)
        script += "mkdir -- " + name + "/" + std::to_string(group) + " || exit 1\n";
    return script + "printf '%sx' \"$PWD\"\n";
}

std::string StagedUpload::finishScript(const Place& place, const std::vector<Item>& items,
                                       const std::vector<std::size_t>& groups) {
    // Hang-ups and a lost client do not stop it halfway: once started, every item is placed.
    // A file over a file is renamed over the real file a link leads to, from beside it (mv
    // copies across file systems, still under a hidden name); owner before mode, as chown
    // clears the set-id bits. Anything else swaps: the old item into the hidden folder, the
    // new one to its name, and only then the old one goes (or comes back when that failed).
    std::string script =
        "trap '' HUP INT TERM PIPE\n" + changeDirectory(place.folder) +
        "s=" + ShellQuoting::quoted(place.name) +
        "\nf=0\n"
        "place() {\n"
        "  if [ ! -e \"$2\" ] && [ ! -L \"$2\" ]; then mv -- \"$1\" \"$2\"; return; fi\n"
        "  if [ \"$3\" = 0 ]; then echo \"taken $4\"; return 0; fi\n"
        "  if [ -f \"$2\" ] && [ -f \"$1\" ]; then\n"
        "    r=$(readlink -f -- \"$2\" && echo x) || return 1\n"
        "    r=${r%?x}\n"
        "    h=\"${r%/*}/$s-file\"\n"
        "    chmod 600 -- \"$1\" && mv -f -- \"$1\" \"$h\" || return 1\n"
        "    o=$(stat -c %u:%g -- \"$r\") && { chown -- \"$o\" \"$h\" 2>/dev/null || "
        "chgrp -- \"${o#*:}\" \"$h\" 2>/dev/null; }\n"
        "    m=$(stat -c %a -- \"$r\") && chmod -- \"$m\" \"$h\" && mv -f -- \"$h\" \"$r\" && "
        "return\n"
        "    rm -f -- \"$h\"\n"
        "    return 1\n"
        "  fi\n"
        "  if [ \"$3\" = 1 ]; then echo \"notfile $4\"; return 0; fi\n"
        "  mv -- \"$2\" \"$s/old\" || return 1\n"
        "  if mv -- \"$1\" \"$2\"; then rm -rf -- \"$s/old\"; return 0; fi\n"
        "  mv -- \"$s/old\" \"$2\"\n"
        "  return 1\n"
        "}\n";
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        script += "place " + ShellQuoting::quoted(stagedPath(place, groups[index], item)) + " " +
                  ShellQuoting::quoted(item.targetName) + " " +
                  std::to_string(static_cast<int>(item.replaces)) + " " + std::to_string(index) +
                  " || f=1\n";
    }
    return script + "rm -rf -- \"$s\"\nexit $f\n";
}

std::string StagedUpload::removalScript(const std::vector<Place>& places) {
    // A folder that is gone holds nothing of ours any more.
    std::string script = "f=0\n";
    for (const auto& place : places) {
        auto into = changeDirectory(place.folder);
        into.replace(into.rfind("exit 1"), 6, "exit 0");
        script += "(\n" + into + "rm -rf -- " + ShellQuoting::quoted(place.name) + "\n) || f=1\n";
    }
    return script + "exit $f\n";
}

bool StagedUpload::remove(const RemoteEndpoint& endpoint, const std::vector<Place>& places,
                          const CancellationToken& token, std::chrono::milliseconds limit) {
    if (places.empty()) return true;
    try {
        runScript(endpoint, removalScript(places), limit, token);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void StagedUpload::upload(const RemoteEndpoint& endpoint, const std::vector<Item>& items,
                          const Place& place, const CancellationToken& token) {
    if (items.empty()) return;
    const auto groups = groupsFor(items);
    std::size_t groupCount = 0;
    for (const auto group : groups) groupCount = std::max(groupCount, group + 1);
    if (token.isCancelled()) throw CancelledError();
    // A name scp would split otherwise is refused before anything reaches the host.
    FileTransfer::remoteOperand(endpoint.user, endpoint.host, "", _("upload to"));
    try {
        auto folder = runScript(endpoint, prepareScript(place, groupCount), kCommandLimit, token);
        if (folder.size() < 2 || folder.front() != '/' || folder.back() != 'x')
            throw FileTransfer::TransferError(_("The host gave no place for the copy."));
        folder.pop_back();
        const auto staging = folderPath(folder, place.name);
        for (std::size_t group = 0; group < groupCount; ++group) {
            std::vector<std::filesystem::path> files;
            for (std::size_t index = 0; index < items.size(); ++index)
                if (groups[index] == group) files.push_back(items[index].file);
            FileTransfer::run(
                FileTransfer::uploadArguments(files, endpoint.user, endpoint.host, endpoint.port,
                                              staging + "/" + std::to_string(group),
                                              endpoint.extraSSHArguments),
                token);
        }
    } catch (const std::exception& error) {
        // Also after a cancel: the copy may have left a part behind before it stopped.
        const bool removed = remove(endpoint, {place}, removalToken());
        throw Failure(sentences(copyFailure(endpoint, error.what()),
                                removed ? _("Nothing of it was left on the host.")
                                        : _("What arrived stays hidden on the host; an upload "
                                            "into that folder clears it after ten minutes.")),
                      removed ? std::nullopt : std::optional<Place>(place));
    }
    const auto output =
        runScript(endpoint, finishScript(place, items, groups), kCommandLimit, removalToken());
    std::istringstream lines(output);
    std::string word;
    std::size_t index = 0;
    std::string unplaced;
    const auto add = [&](const std::string& sentence) {
        unplaced += (unplaced.empty() ? "" : " ") + sentence;
    };
    while (lines >> word >> index) {
        if (index >= items.size()) continue;
        const auto name = "\u201C" + items[index].targetName;
        if (word == "taken")
            add(name + _("\u201D was not uploaded: an item of that name appeared in the folder "
                         "meanwhile."));
        else if (word == "notfile")
            add(name + _("\u201D is no longer a file on the host, so it was not replaced."));
    }
    if (!unplaced.empty()) throw Failure(unplaced, std::nullopt);
}

StagedUpload::Place StagedUpload::besideFile(const std::string& remotePath,
                                             std::string stagingName) {
    const auto slash = remotePath.rfind('/');
    if (slash == std::string::npos) return {"", std::move(stagingName)};
    return {slash == 0 ? "/" : remotePath.substr(0, slash), std::move(stagingName)};
}

void StagedUpload::replaceFile(const RemoteEndpoint& endpoint, const std::filesystem::path& file,
                               const std::string& remotePath, const Place& place,
                               const CancellationToken& token) {
    const auto slash = remotePath.rfind('/');
    const std::string name = slash == std::string::npos ? remotePath : remotePath.substr(slash + 1);
    upload(endpoint, {{file, name, Replaces::file}}, place, token);
}

}  // namespace quorvel
