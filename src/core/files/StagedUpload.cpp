/*
 * Uploads local files into a hidden staging folder on the host, then has the host put them in
 * place by itself, reporting each outcome as a Failure that carries a cause, an outcome, any place
 * left behind and whether the result is still undecided. uploadSteps runs a prepare script that
 * makes the folder and prints its path, copies each group of source files with scp into a numbered
 * subfolder, then hands a finish script to a detached sh and reads the per-item words it prints.
 * Progress is shared between the worker and the main thread under a lock; its listener is posted
 * to the main executor once. settle and settleWhenReachable ask the host later when the placing's
 * end was not seen.
 */
#include "core/files/StagedUpload.h"

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "base/MainExecutor.h"
#include "base/Translation.h"
#include "base/WorkerPool.h"
#include "core/files/RemoteFileCommands.h"
#include "core/files/TransferCause.h"
#include "core/files/UploadScripts.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/HostToolRunner.h"
#include "core/ssh/ListingError.h"
#include "core/ssh/RemoteToolRunner.h"
#include "core/ssh/SSHArguments.h"
#include "core/util/RandomUUID.h"
#include "platform/ContinuousSleep.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

constexpr const char* kSSHPath = "/usr/bin/ssh";
// Below this many KiB free, a write that failed without a reason failed for want of room.
constexpr long long kFullDiskKiB = 64;

using Result = std::optional<ProcessRunner::Result>;

// Runs script on the host as the run named tag, within limit: a time-out, the token or a lost
// connection ends what it started there (RemoteToolRunner). Absent when the time ran out.
Result runContained(const RemoteEndpoint& endpoint, const std::string& script,
                    const std::string& tag, std::chrono::milliseconds limit,
                    const CancellationToken& token) {
    // The tag goes into the invocation so that the run on the host can be named and ended.
    // withTimeout gives the lambda an inner token, and the result is absent once limit has passed.
    const auto call =
        RemoteToolRunner(endpoint.destination(), endpoint.port, endpoint.extraSSHArguments)
            .invocation(script, tag);
    return HostToolRunner::withTimeout(limit, token, [&](const CancellationToken& inner) {
        return ProcessRunner::run(call.path, call.arguments, inner, call.standardInput, call.group,
                                  0, call.inputEnd);
    });
}

// Runs script in a plain sh on the host, handed over whole on standard input: once there, it
// goes on without the connection. Absent when the time ran out on this side.
Result runDetached(const RemoteEndpoint& endpoint, const std::string& script,
                   std::chrono::milliseconds limit, const CancellationToken& token) {
    // The command ssh runs reads the script from standard input, so the script needs no quoting as
    // an ssh argument.
    const auto arguments = RemoteFileCommands::sshArguments(endpoint, SSHArguments::kScriptOnInput);
    return HostToolRunner::withTimeout(limit, token, [&](const CancellationToken& inner) {
        return ProcessRunner::run(kSSHPath, arguments, inner, script, ProcessRunner::Group::ended);
    });
}

// What ssh or a script said when it failed, in words.
std::string complaintOf(const ProcessRunner::Result& result, const char* program) {
    // The described standard error comes first. Status 255 is ssh's own exit for connection
    // errors. With empty stderr and status 2, the result reads "sh exited with status 2".
    auto text = TransferCause::describe(result.standardError);
    if (!text.empty()) return text;
    if (result.status == 255) return TransferCause::sentence(TransferCause::Kind::connectionLost);
    return compose(_("%1 exited with status %2"), {program, std::to_string(result.status)});
}

// Joins two messages with one space and adds a full stop only when the first has no closing mark.
// For example, "Copy failed" and "Nothing…" become "Copy failed. Nothing…". An empty part yields
// the other part unchanged.
std::string sentences(std::string first, const std::string& second) {
    if (first.empty()) return second;
    if (second.empty()) return first;
    if (first.back() != '.' && first.back() != '!' && first.back() != '?') first += '.';
    return first + " " + second;
}

// getline drops the empty piece after a final newline, so "a\nb\n" gives {"a", "b"}; a carriage
// return would stay in the line.
std::vector<std::string> linesOf(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Whole-line match, so "end" does not match "ending" or " end".
bool holdsLine(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The token the last steps run under: the program's end, not the upload's own, which may be
// what cut it.
CancellationToken endOfProgram() {
    return WorkerPool::endOfCallingPool().value_or(CancellationToken());
}

// A removal is short and bounded by its limit; a program that ends meanwhile waits for it
// rather than leave what a cut copy staged on the host.
CancellationToken removalToken() { return {}; }

// The root is special so that "/" and "x" give "/x", not "//x"; "/srv" and "x" give "/srv/x".
std::string folderPath(const std::string& absolute, const std::string& name) {
    return absolute == "/" ? "/" + name : absolute + "/" + name;
}

// Over a shared connection scp says no more than "Connection closed" both when the host
// refuses SFTP and when the connection went down mid-copy; its master tells which.
std::string copyFailure(const RemoteEndpoint& endpoint, const std::string& message) {
    // Any other message is only put into words. For the no-SFTP message, each ControlPath
    // argument's master is checked, and the first dead one turns it into a lost connection.
    // Otherwise the message is returned unchanged.
    if (message != FileTransfer::noSFTPServiceMessage()) return TransferCause::describe(message);
    constexpr std::string_view kControlPath = "ControlPath=";
    for (const auto& argument : endpoint.extraSSHArguments) {
        if (!argument.starts_with(kControlPath)) continue;
        if (!ConnectionSharing::isMuxMasterAlive(argument.substr(kControlPath.size()),
                                                 endpoint.destination(), endOfProgram()))
            return TransferCause::sentence(TransferCause::Kind::connectionLost);
    }
    return message;
}

std::string nothingLeftText() { return _("Nothing of it was left on the host."); }

// ngettext picks the singular or plural sentence by the number of minutes, which is then put in
// place of %1.
std::string hiddenLeftText() {
    constexpr auto minutes = static_cast<unsigned long>(StagedUpload::kStaleMinutes);
    return compose(ngettext("What arrived stays hidden on the host; an upload into that folder "
                            "clears it after %1 minute.",
                            "What arrived stays hidden on the host; an upload into that folder "
                            "clears it after %1 minutes.",
                            minutes),
                   {std::to_string(minutes)});
}

// What a removal learnt on the host.
struct Removal {
    // Stays false when the time ran out or the run threw, so callers then report the folder as
    // left behind.
    bool removed = false;
    // Free KiB in the target folder before the removal, where the host told.
    std::optional<long long> space;
};

// An empty list counts as removed without contacting the host. waitFor names a run the removal
// script is given, such as a prepare run still going. Errors are swallowed and leave removed
// false. Only the first "space N" line counts, so "space 12" gives 12, and a line whose number
// won't parse is ignored.
Removal removeReporting(const RemoteEndpoint& endpoint,
                        const std::vector<StagedUpload::Place>& places,
                        const std::optional<std::string>& waitFor, const CancellationToken& token,
                        std::chrono::milliseconds limit) {
    Removal removal;
    if (places.empty()) {
        removal.removed = true;
        return removal;
    }
    try {
        const auto result = runContained(endpoint, UploadScripts::removal(places, waitFor),
                                         randomUUID(), limit, token);
        if (!result) return removal;
        removal.removed = result->status == 0;
        for (const auto& line : linesOf(result->standardOutput))
            if (line.starts_with("space ") && !removal.space) try {
                    removal.space = std::stoll(line.substr(6));
                } catch (const std::exception&) {
                }
    } catch (const std::exception&) {
    }
    return removal;
}

// What the placing's report says of the items; empty when every one arrived.
std::string unplacedText(const std::vector<std::string>& lines,
                         const std::vector<StagedUpload::Item>& items, const std::string& hidden,
                         const std::string& complaint) {
    // Two passes are needed: the first marks the indexes reported "kept", so that a "failed" line
    // for the same item adds no second sentence, since the kept sentence already tells where it
    // is. Lines without a word and an index, or with an index past the items, are skipped. For
    // example, "failed 1" followed by "kept 1" yields only the kept sentence for item 1.
    std::string text;
    const auto add = [&](const std::string& sentence) { text = sentences(text, sentence); };
    std::vector<bool> kept(items.size(), false);
    for (const auto& line : lines) {
        std::istringstream words(line);
        std::string word;
        std::size_t index = 0;
        if (!(words >> word >> index) || index >= items.size()) continue;
        if (word == "kept") kept[index] = true;
    }
    bool failed = false;
    for (const auto& line : lines) {
        std::istringstream words(line);
        std::string word;
        std::size_t index = 0;
        if (!(words >> word >> index) || index >= items.size()) continue;
        const auto& name = items[index].targetName;
        if (word == "taken")
            add(compose(_("\u201C%1\u201D was not uploaded: an item of that name appeared in the "
                          "folder meanwhile."),
                        {name}));
        else if (word == "notfile")
            add(compose(
                _("\u201C%1\u201D is no longer a file on the host, so it was not replaced."),
                {name}));
        else if (word == "changed")
            add(compose(_("\u201C%1\u201D changed on the host after you chose to replace it, so "
                          "it was kept and the new one was not put in place."),
                        {name}));
        else if (word == "kept")
            add(compose(_("\u201C%1\u201D could not take the old item\u2019s place, and the old "
                          "item could not be put back: it is kept in \u201C%2\u201D on the host."),
                        {name, hidden + "/old-" + std::to_string(index)}));
        else if (word == "failed" && !kept[index]) {
            add(compose(_("\u201C%1\u201D could not be put in place."), {name}));
            failed = true;
        }
    }
    // The complaint from standard error is added once, and only if some item failed without being
    // kept.
    if (failed && !complaint.empty()) add(complaint);
    return text;
}

// The kept-place sentence is added once, only when at least one item is to replace anything.
std::string undecidedOutcome(const std::vector<StagedUpload::Item>& items,
                             const std::string& hidden) {
    std::string text =
        _("Quorvel can\u2019t tell yet whether it arrived; the host finishes "
          "putting it in place by itself.");
    for (const auto& item : items)
        if (item.replaces == StagedUpload::Replaces::anything)
            return sentences(text, compose(_("Should it not, what it was to replace is kept in "
                                             "\u201C%1\u201D on the host."),
                                           {hidden}));
    return text;
}

}  // namespace

// The message is the cause and outcome joined by sentences(), so what() carries both.
StagedUpload::Failure::Failure(std::string cause, std::string outcome,
                               std::optional<Place> leftBehind, bool undecided)
    : TransferError(sentences(cause, outcome)),
      cause_(std::move(cause)),
      outcome_(std::move(outcome)),
      leftBehind_(std::move(leftBehind)),
      undecided_(undecided) {}

// Returns false once whenEnded has stopped a run that had not begun. Setting begun_ makes a later
// whenEnded wait for end() instead of stopping it.
bool StagedUpload::Progress::begin() {
    std::lock_guard guard(lock_);
    if (stopped_) return false;
    begun_ = true;
    return true;
}

// reached_ is set under the lock, but onStep_ is called outside it, on the uploading thread.
void StagedUpload::Progress::step(Step step) {
    {
        std::lock_guard guard(lock_);
        reached_ = step;
    }
    if (onStep_) onStep_(step);
}

std::optional<StagedUpload::Step> StagedUpload::Progress::reached() {
    std::lock_guard guard(lock_);
    return reached_;
}

// Only the first end counts. The listener is moved out under the lock and posted to the main
// thread, so it runs at most once. With no listener yet, end_ is kept for whenEnded.
void StagedUpload::Progress::end(End end) {
    std::function<void(const End&)> listener;
    {
        std::lock_guard guard(lock_);
        if (end_) return;
        end_ = end;
        listener = std::move(listener_);
    }
    if (listener)
        MainExecutor::post(
            [listener = std::move(listener), end = std::move(end)] { listener(end); });
}

// There are three cases. If the run has already ended, the listener gets the stored end. If it has
// not begun, it is marked stopped so that begin() fails, and a nothing-left failure is reported.
// Otherwise the listener is stored, replacing any earlier one. Immediate calls happen outside the
// lock, on the caller's thread.
void StagedUpload::Progress::whenEnded(std::function<void(const End&)> listener) {
    End now;
    {
        std::lock_guard guard(lock_);
        if (end_) {
            now = *end_;
        } else if (!begun_) {
            stopped_ = true;
            now = Failure("", nothingLeftText(), std::nullopt);
        } else {
            listener_ = std::move(listener);
            return;
        }
    }
    listener(now);
}

// kPrefix followed by kStagingLetters picks from 62 letters and digits.
std::string StagedUpload::stagingName() {
    constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string name = kPrefix;
    for (std::size_t i = 0; i < kStagingLetters; ++i) name += kLetters[pick(source)];
    return name;
}

// The "-gone" suffix is tested before "-file", so a name ending in "-file-gone" loses both. What
// is left must be exactly kStagingLetters letters or digits.
bool StagedUpload::isStagingName(std::string_view name) {
    if (!name.starts_with(kPrefix)) return false;
    name.remove_prefix(std::string_view(kPrefix).size());
    for (const std::string_view suffix : {"-gone", "-file"})
        if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
    return name.size() == kStagingLetters && std::ranges::all_of(name, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// A path ending in a separator has an empty file name, so its folder's name is used: "/tmp/dir/"
// gives "dir".
std::string StagedUpload::sourceName(const std::filesystem::path& file) {
    auto name = file.filename().string();
    if (name.empty()) name = file.parent_path().filename().string();
    return name;
}

// Each item's group is how many earlier items share its source name, so no group holds two sources
// of the same name for one scp target. For example, a/x, b/x, c/y give 0, 1, 0.
std::vector<std::size_t> StagedUpload::groupsFor(const std::vector<Item>& items) {
    std::map<std::string, std::size_t> usesOfName;
    std::vector<std::size_t> groups;
    for (const auto& item : items) groups.push_back(usesOfName[sourceName(item.file)]++);
    return groups;
}

bool StagedUpload::remove(const RemoteEndpoint& endpoint, const std::vector<Place>& places,
                          const CancellationToken& token, std::chrono::milliseconds limit) {
    return removeReporting(endpoint, places, std::nullopt, token, limit).removed;
}

namespace {

// The steps of one upload; the public upload() reports how they ended.
void uploadSteps(const RemoteEndpoint& endpoint, const std::vector<StagedUpload::Item>& items,
                 const StagedUpload::Place& place, const CancellationToken& token,
                 StagedUpload::Progress* progress, StagedUpload::Limits limits) {
    using Step = StagedUpload::Step;
    const auto step = [&](Step reached) {
        if (progress) progress->step(reached);
    };
    const auto groups = StagedUpload::groupsFor(items);
    std::size_t groupCount = 0;
    // groupCount is the largest group plus one: groups 0, 1, 0 give 2.
    for (const auto group : groups) groupCount = std::max(groupCount, group + 1);
    if (token.isCancelled()) throw CancelledError();
    // A name scp would split otherwise is refused before anything reaches the host.
    FileTransfer::remoteOperand(endpoint.user, endpoint.host, "", FileTransfer::Direction::upload);
    // The run that makes the hidden folder, while it may still run on the host.
    std::optional<std::string> unfinished;
    // reached turns false only when the prepare run failed at login or reachability, and copying
    // marks that scp had begun, so its message goes through copyFailure.
    bool reached = true;
    bool copying = false;
    std::string folder;
    try {
        step(Step::preparing);
        const auto tag = randomUUID();
        // The tag stays in unfinished while the prepare run may still be running on the host, so a
        // removal waits for it. It is cleared when the script ended with its own status, and not
        // on 255, which is ssh's.
        unfinished = tag;
        const auto made = runContained(endpoint, UploadScripts::prepare(place, groupCount), tag,
                                       limits.step, token);
        // unfinished stays set here, since the prepare run may still be working on the host.
        if (!made) throw ListingError::noAnswerWithin(limits.step);
        if (made->status != 0 && made->status != 255) unfinished.reset();
        if (made->status != 0) {
            const auto kind = TransferCause::kindOf(made->standardError);
            // No login, no session: nothing ran on the host.
            reached = kind != TransferCause::Kind::loginRefused &&
                      kind != TransferCause::Kind::unreachable;
            throw FileTransfer::TransferError(complaintOf(*made, "ssh"));
        }
        unfinished.reset();
        folder = made->standardOutput;
        // The path is followed by an "x" that is stripped. The checks refuse empty output, a lone
        // "x" and a path that is not absolute.
        if (folder.size() < 2 || folder.front() != '/' || folder.back() != 'x')
            throw FileTransfer::TransferError(_("The host gave no place for the copy."));
        folder.pop_back();
        const auto staging = folderPath(folder, place.name);
        step(Step::copying);
        copying = true;
        // One scp run per group, each into staging/<group>, so same-named files land in different
        // subfolders.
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
        auto cause = copying ? copyFailure(endpoint, error.what()) : std::string(error.what());
        // Nothing ran on the host, so there is nothing to remove.
        if (!reached) throw StagedUpload::Failure(cause, nothingLeftText(), std::nullopt);
        // Removal runs under a token the user's cancel does not reach, bounded by limits.removal,
        // and waits for any unfinished prepare run.
        const auto removal =
            removeReporting(endpoint, {place}, unfinished, removalToken(), limits.removal);
        // SFTP says no more than "Failure" of a write the disk had no room for. A host without
        // SFTP said what it lacks, whatever room its disk has.
        if (copying && TransferCause::kindOf(error.what()) == TransferCause::Kind::other &&
            error.what() != FileTransfer::noSFTPServiceMessage() && removal.space &&
            *removal.space < kFullDiskKiB)
            cause = TransferCause::sentence(TransferCause::Kind::noSpace);
        throw StagedUpload::Failure(
            cause, removal.removed ? nothingLeftText() : hiddenLeftText(),
            removal.removed ? std::nullopt : std::optional<StagedUpload::Place>(place));
    }
    step(Step::placing);
    const auto hidden = folderPath(folder, place.name);
    Result placed;
    try {
        // From here the upload's own token no longer applies: placing runs under the program's
        // end, and a cancel from it leaves placed empty while the host goes on.
        placed = runDetached(endpoint, UploadScripts::finish(place, items, groups), limits.step,
                             endOfProgram());
    } catch (const CancelledError&) {
        // The program ends; the host goes on placing.
    }
    const auto lines = placed ? linesOf(placed->standardOutput) : std::vector<std::string>{};
    // The host reports "unplaced" when the staging folder was removed before the finish script
    // could place anything, so nothing remains to clean up.
    if (holdsLine(lines, "unplaced"))
        throw StagedUpload::Failure(_("The upload was removed from the host before it could be put "
                                      "in place."),
                                    "", std::nullopt);
    // The script ended by itself without "end", so it failed on the host and the staging folder is
    // removed. A 255 is left to the undecided case below.
    if (placed && placed->status != 255 && !holdsLine(lines, "end")) {
        const bool removed =
            StagedUpload::remove(endpoint, {place}, removalToken(), limits.removal);
        throw StagedUpload::Failure(
            complaintOf(*placed, "sh"), removed ? nothingLeftText() : hiddenLeftText(),
            removed ? std::nullopt : std::optional<StagedUpload::Place>(place));
    }
    // No "end" means either a lost connection (placed, status 255) or no answer in time or the
    // program's end (placed absent). The failure keeps place and is undecided, so settle can ask
    // later.
    if (!holdsLine(lines, "end")) {
        const auto cause =
            placed ? _("The connection to the host was lost while the upload was being put in "
                       "place.")
                   : _("The host did not finish putting the upload in place in time.");
        throw StagedUpload::Failure(cause, undecidedOutcome(items, hidden), place, true);
    }
    // placed is present here, since an "end" line could only come from its output.
    const auto unplaced =
        unplacedText(lines, items, hidden, TransferCause::describe(placed->standardError));
    if (unplaced.empty()) return;
    const bool removed = StagedUpload::remove(endpoint, {place}, removalToken(), limits.removal);
    throw StagedUpload::Failure(unplaced, removed ? "" : hiddenLeftText(),
                                removed ? std::nullopt : std::optional<StagedUpload::Place>(place));
}

}  // namespace

void StagedUpload::upload(const RemoteEndpoint& endpoint, const std::vector<Item>& items,
                          const Place& place, const CancellationToken& token,
                          const std::shared_ptr<Progress>& progress, Limits limits) {
    // begin() fails only after whenEnded has already reported an end, so the call throws without
    // doing anything.
    if (progress && !progress->begin()) throw CancelledError();
    try {
        // With no items nothing is sent, and the run ends as a success.
        if (!items.empty()) uploadSteps(endpoint, items, place, token, progress.get(), limits);
    } catch (const Failure& failure) {
        if (progress) progress->end(failure);
        throw;
    } catch (const std::exception& error) {
        // Any other error, such as a cancel before the host was reached or a refused operand, is
        // reported as a nothing-left failure and then rethrown unchanged.
        if (progress) progress->end(Failure(error.what(), nothingLeftText(), std::nullopt));
        throw;
    }
    if (progress) progress->end(std::nullopt);
}

void StagedUpload::settle(const RemoteEndpoint& endpoint, const std::vector<Item>& items,
                          const Place& place, const CancellationToken& token, Limits limits) {
    // Every failure built here is undecided and names place.folder/place.name as where anything
    // replaced is kept.
    const auto unknown = [&](const std::string& cause) {
        return Failure(cause, undecidedOutcome(items, place.folder + "/" + place.name), place,
                       true);
    };
    const auto result =
        runContained(endpoint, UploadScripts::settle(place), randomUUID(), limits.step, token);
    if (!result) throw unknown(ListingError::noAnswerWithin(limits.step).message());
    if (result->status != 0) throw unknown(complaintOf(*result, "ssh"));
    const auto& output = result->standardOutput;
    const auto lines = linesOf(output);
    if (holdsLine(lines, "gone")) return;
    if (holdsLine(lines, "nofolder"))
        throw Failure(_("The folder is gone from the host, so Quorvel can\u2019t tell whether the "
                        "upload arrived."),
                      "", std::nullopt);
    // "unstarted" means the host removed the staging folder, and "unstarted-left" means it is
    // still there.
    if (holdsLine(lines, "unstarted") || holdsLine(lines, "unstarted-left")) {
        const bool removed = holdsLine(lines, "unstarted");
        throw Failure(_("The connection to the host was lost before the upload could be put in "
                        "place."),
                      removed ? nothingLeftText() : hiddenLeftText(),
                      removed ? std::nullopt : std::optional<Place>(place));
    }
    // The folder is the text after the last "where" line, less a final "x". For example,
    // "…where\n/srv/upx" gives "/srv/up". Without one, place.folder is used.
    const auto where = output.rfind("where\n");
    std::string folder = where == std::string::npos ? "" : output.substr(where + 6);
    if (!folder.empty() && folder.back() == 'x') folder.pop_back();
    const auto hidden = folderPath(folder.empty() ? place.folder : folder, place.name);
    if (!holdsLine(lines, "end"))
        throw Failure(_("The host has not finished putting the upload in place."),
                      undecidedOutcome(items, hidden), place, true);
    const auto unplaced = unplacedText(lines, items, hidden, "");
    // When everything was placed, the staging folder is removed, and whether that worked does not
    // change the success.
    if (unplaced.empty()) {
        remove(endpoint, {place}, removalToken(), limits.removal);
        return;
    }
    const bool removed = remove(endpoint, {place}, removalToken(), limits.removal);
    throw Failure(unplaced, removed ? "" : hiddenLeftText(),
                  removed ? std::nullopt : std::optional<Place>(place));
}

void StagedUpload::settleWhenReachable(const RemoteEndpoint& endpoint,
                                       const std::vector<Item>& items, const Place& place,
                                       const CancellationToken& token,
                                       std::chrono::milliseconds pause,
                                       std::chrono::milliseconds giveUp, Limits limits) {
    // Only undecided failures are retried, and only while one more pause fits before the deadline.
    // With a pause of 10 s and giveUp of 60 s, an undecided failure at 55 s is rethrown, since 65
    // s is past it.
    const auto until = std::chrono::steady_clock::now() + giveUp;
    for (;;) {
        try {
            return settle(endpoint, items, place, token, limits);
        } catch (const Failure& failure) {
            if (!failure.undecided() || std::chrono::steady_clock::now() + pause > until) throw;
        }
        ContinuousSleep sleep;
        // A cancel wakes the sleep early. The callback is removed before the check, so it cannot
        // touch sleep after it is gone.
        const auto wake = token.onCancel([&sleep] { sleep.wake(); });
        sleep.sleepFor(pause);
        token.removeOnCancel(wake);
        if (token.isCancelled()) throw CancelledError();
    }
}

// The folder is what precedes the last slash: "/a/b" gives "/a", "/b" gives "/", and a bare "b"
// gives "".
StagedUpload::Place StagedUpload::besideFile(const std::string& remotePath,
                                             std::string stagingName) {
    const auto slash = remotePath.rfind('/');
    if (slash == std::string::npos) return {"", std::move(stagingName)};
    return {slash == 0 ? "/" : remotePath.substr(0, slash), std::move(stagingName)};
}

// The target name is the last path component, and the item replaces only a file.
StagedUpload::Item StagedUpload::fileOver(const std::filesystem::path& file,
                                          const std::string& remotePath) {
    const auto slash = remotePath.rfind('/');
    return {file, slash == std::string::npos ? remotePath : remotePath.substr(slash + 1),
            Replaces::file};
}

}  // namespace quorvel
