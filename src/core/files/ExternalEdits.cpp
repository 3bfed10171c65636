#include "core/files/ExternalEdits.h"

#include <glibmm/main.h>
#include <sys/stat.h>
#include <unicode/datefmt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "base/MainExecutor.h"
#include "base/ScopedConnection.h"
#include "base/Translation.h"
#include "core/files/FileTransfer.h"
#include "core/files/RemoteFileCommands.h"
#include "core/files/StagedUpload.h"
#include "core/files/TransferCause.h"
#include "core/files/UnsentEdits.h"
#include "core/ssh/ListingError.h"
#include "core/util/ErrorDescription.h"
#include "core/util/UserLocale.h"
#include "platform/ApplicationEnd.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace fs = std::filesystem;

struct ExternalEdits::Edit {
    std::string name;
    std::string remotePath;
    std::string remoteDirectory;
    std::string contentType;
    fs::path folder;
    fs::path copy;
    std::unique_ptr<SaveWatcher> watcher;
    // The copy's modification time when it last matched the host.
    std::optional<fs::file_time_type> inStep;
    // What the host holds as far as this edit knows, and what a save sent when it could not
    // be told whether it arrived: either is the edit's own.
    ContentChecksums hostChecksum;
    std::optional<ContentChecksums> sentChecksum;
    // Asks the host, until it answers, how such a save ended.
    Task recheck;
    ScopedConnection pause;
    Task upload;
    bool uploading = false;
    // The running upload's watch on the host: the next question or the limits of the one
    // asked, the question itself, and whether the user was told that the upload waits.
    ScopedConnection answerCheck;
    ScopedConnection noAnswerNotice;
    ScopedConnection noAnswerLimit;
    Task answerQuestion;
    bool toldWaiting = false;
    // The running upload's step: making its hidden folder and placing are questions to the
    // host themselves, answered when the step ends.
    StagedUpload::Step step = StagedUpload::Step::preparing;
    // Where the running upload stages the copy, and the hidden folders of uploads stopped
    // unanswered, removed before the next upload.
    StagedUpload::Place staging;
    std::vector<StagedUpload::Place> leftBehind;
    bool decideAgain = false;
    bool asking = false;
    // Once the tab closed: where the unsent save is kept, the copy's time then, and whether
    // the running upload was begun after the close.
    std::optional<fs::path> kept;
    std::optional<fs::file_time_type> closedAt;
    bool uploadSinceClose = false;
};

struct ExternalEdits::Fetched {
    ContentChecksums checksum;
    std::string failure;
};

struct ExternalEdits::Uploaded {
    bool conflict = false;
    // The connection went or the time ran out while the save was being put in place.
    bool undecided = false;
    // What the edit left behind before this upload is gone.
    bool cleared = false;
    std::string failure;
    ContentChecksums checksum;
    std::optional<fs::file_time_type> modified;
};

namespace {

std::optional<fs::file_time_type> modifiedTime(const fs::path& file) {
    std::error_code error;
    const auto time = fs::last_write_time(file, error);
    if (error) return std::nullopt;
    return time;
}

std::string timeOfDay() {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(
        icu::DateFormat::kMedium, userLocale(LocaleCategory::time)));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count()),
                   text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

void removeFile(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

void removeFolder(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace

ExternalEdits::ExternalEdits(std::optional<RemoteEndpoint> endpoint,
                             std::shared_ptr<const EditorLauncher> launcher, Hooks hooks)
    : endpoint_(std::move(endpoint)), launcher_(std::move(launcher)), hooks_(std::move(hooks)) {}

ExternalEdits::~ExternalEdits() {
    shutdown();
    // Gone before its last uploads ended: what they carried stays where it was kept.
    for (auto& [key, edit] : edits_) {
        edit->upload.release();
        if (edit->kept) removeFolder(edit->folder);
        hooks_.tell(compose(_("Changes to \u201C%1\u201D were not uploaded"), {edit->name}),
                    compose(_("The tab closed before the upload ended. Your changes are in %1."),
                            {(edit->kept ? *edit->kept : edit->copy).string()}));
    }
    if (settled_) MainExecutor::post(std::move(settled_));
}

std::string ExternalEdits::keyFor(const std::string& remotePath) const {
    return endpoint_ ? endpoint_->destination() + ":" + remotePath : remotePath;
}

bool ExternalEdits::isUploading(const std::string& remotePath) const {
    const auto found = edits_.find(keyFor(remotePath));
    return found != edits_.end() && found->second->uploading;
}

void ExternalEdits::edit(const FileEntry& entry) {
    if (stopped_ || !entry.isFileLike()) return;
    const auto contentType = entry.contentType();
    const auto editor = launcher_->editorFor(contentType);
    if (!editor) return keptStatus(_("No editor is installed for this file type"));
    if (!endpoint_) {
        launcher_->open(entry.id(), contentType);
        return;
    }
    const auto key = keyFor(entry.id());
    if (const auto found = edits_.find(key); found != edits_.end()) {
        launcher_->open(found->second->copy, found->second->contentType);
        return;
    }
    if (downloads_.count(key)) return;  // the copy is on its way and opens when it arrives
    const auto folder = hooks_.makeFolder();
    if (!folder) return keptStatus(_("Edit failed: no private folder for the copy"));
    keptStatus(compose(_("Downloading %1 for editing\u2026"), {entry.name}));
    const auto copy = *folder / FileTransfer::safeLocalName(entry.name);
    auto task = runInBackground<Fetched>(
        [endpoint = *endpoint_, path = entry.id(), name = entry.name,
         copy](const CancellationToken& token) {
            Fetched result;
            try {
                // A pipe or a device would keep scp reading for ever.
                if (!RemoteFileCommands::describe(endpoint, path, token).kind.isRegular())
                    throw ListingError(compose(_("%1 is not a regular file"), {name}));
                FileTransfer::run(FileTransfer::downloadArguments(
                                      {path, name, false}, endpoint.user, endpoint.host,
                                      endpoint.port, copy, endpoint.extraSSHArguments),
                                  token);
                ::chmod(copy.c_str(), 0600);
                result.checksum = RemoteFileCommands::localChecksum(copy);
            } catch (const CancelledError&) {
                throw;
            } catch (const std::exception& error) {
                result.failure = error.what();
            }
            return result;
        },
        [this, entry, folder = *folder, copy, key, contentType](Fetched result) {
            downloads_.erase(key);
            if (!result.failure.empty()) {
                removeFolder(folder);
                return keptStatus(compose(_("Edit failed: %1"), {result.failure}));
            }
            auto edit = std::make_unique<Edit>();
            edit->name = entry.name;
            edit->remotePath = entry.id();
            edit->remoteDirectory = entry.directoryPath;
            edit->contentType = contentType;
            edit->folder = folder;
            edit->copy = copy;
            edit->hostChecksum = result.checksum;
            edit->inStep = modifiedTime(copy);
            edit->watcher = SaveWatcher::create(copy, [this, key] { changed(key); });
            // Unwatched, a save would never be sent nor the copy removed with the tab.
            if (!edit->watcher) {
                removeFolder(folder);
                return keptStatus(_("Edit failed: the copy can\u2019t be watched for saves"));
            }
            const auto editor = launcher_->editorFor(contentType).value_or(_("the editor"));
            if (!launcher_->open(copy, contentType)) {
                removeFolder(folder);
                return keptStatus(_("No editor is installed for this file type"));
            }
            keptStatus(compose(_("Editing %1 in %2 \u2014 every save uploads back"),
                               {entry.name, editor}));
            edits_[key] = std::move(edit);
        },
        [this, key, folder = *folder](std::exception_ptr) {
            downloads_.erase(key);
            removeFolder(folder);
        });
    downloads_[key] = Download{std::move(task), *folder};
}

void ExternalEdits::changed(const std::string& key) {
    const auto found = edits_.find(key);
    if (found == edits_.end()) return;
    found->second->pause.disconnect();
    found->second->pause = Glib::signal_timeout().connect(
        [this, key] {
            decide(key);
            return false;
        },
        static_cast<unsigned>(kUploadPause.count()));
}

void ExternalEdits::decide(const std::string& key) {
    const auto found = edits_.find(key);
    if (found == edits_.end()) return;
    Edit& edit = *found->second;
    if (edit.uploading) {
        edit.decideAgain = true;
        return;
    }
    if (edit.asking) return;
    const auto modified = modifiedTime(edit.copy);
    if (!modified || modified == edit.inStep) return;
    startUpload(key, false);
}

void ExternalEdits::startUpload(const std::string& key, bool replaceChanged) {
    Edit& edit = *edits_.at(key);
    edit.uploading = true;
    edit.uploadSinceClose = stopped_;
    edit.step = StagedUpload::Step::preparing;
    // This upload's check on the host settles what an earlier undecided one left open.
    edit.recheck.cancel();
    keptStatus(compose(_("Uploading %1\u2026"), {edit.name}));
    edit.staging = StagedUpload::besideFile(edit.remotePath, StagedUpload::stagingName());
    std::vector<ContentChecksums> expected{edit.hostChecksum};
    if (edit.sentChecksum) expected.push_back(*edit.sentChecksum);
    auto progress = std::make_shared<StagedUpload::Progress>(
        [reached = lifeline_.guard([this, key](StagedUpload::Step step) {
            stepReached(key, step);
        })](StagedUpload::Step step) { MainExecutor::post([reached, step] { reached(step); }); });
    edit.upload = runInBackground<Uploaded>(
        [endpoint = *endpoint_, copy = edit.copy, path = edit.remotePath, expected, replaceChanged,
         leftBehind = edit.leftBehind, staging = edit.staging, progress,
         limits = stepLimits()](const CancellationToken& token) {
            Uploaded result;
            try {
                result.cleared = StagedUpload::remove(endpoint, leftBehind, token);
                if (!replaceChanged) {
                    const auto onHost = RemoteFileCommands::checksum(endpoint, path, token);
                    if (std::none_of(expected.begin(), expected.end(),
                                     [&](const auto& sums) { return sums.matches(onHost); })) {
                        result.conflict = true;
                        return result;
                    }
                }
                // A snapshot is sent, so the checksum kept is that of the bytes the host got
                // even when the editor saves again meanwhile.
                result.modified = modifiedTime(copy);
                const auto snapshot =
                    copy.parent_path() / (".quorvel-upload-" + copy.filename().string());
                fs::copy_file(copy, snapshot, fs::copy_options::overwrite_existing);
                ::chmod(snapshot.c_str(), 0600);
                result.checksum = RemoteFileCommands::localChecksum(snapshot);
                try {
                    StagedUpload::upload(endpoint, {StagedUpload::fileOver(snapshot, path)},
                                         staging, token, progress, limits);
                } catch (...) {
                    removeFile(snapshot);
                    throw;
                }
                removeFile(snapshot);
            } catch (const CancelledError&) {
                throw;
            } catch (const StagedUpload::Failure& failure) {
                result.failure = failure.message();
                result.undecided = failure.undecided();
            } catch (const std::exception& error) {
                result.failure = TransferCause::describe(error.what());
            }
            return result;
        },
        lifeline_.guard([this, key](Uploaded result) { uploaded(key, std::move(result)); }),
        lifeline_.guard([this, key](std::exception_ptr) {
            const auto found = edits_.find(key);
            if (found == edits_.end()) return;
            found->second->uploading = false;
            stopWatchingAnswers(*found->second);
            if (stopped_) finishClosing(key, _("the upload was stopped"));
        }));
    checkAnswerLater(key);
}

void ExternalEdits::stepReached(const std::string& key, StagedUpload::Step step) {
    const auto found = edits_.find(key);
    if (found == edits_.end() || !found->second->uploading) return;
    found->second->step = step;
    hostAnswered(key);
}

// A step on the host that never ends is stopped by the edit's own limit first; its own limit
// ends a placing, which that does not stop.
StagedUpload::Limits ExternalEdits::stepLimits() const {
    StagedUpload::Limits limits;
    limits.step = 2 * answerLimits_.checkDelay + answerLimits_.giveUp;
    return limits;
}

// Asks the host how an undecided save ended, once it answers again.
void ExternalEdits::recheck(const std::string& key, const Uploaded& result) {
    Edit& edit = *edits_.at(key);
    edit.sentChecksum = result.checksum;
    edit.recheck = runInBackground<bool>(
        [endpoint = *endpoint_, item = StagedUpload::fileOver(edit.copy, edit.remotePath),
         staging = edit.staging, limits = stepLimits()](const CancellationToken& token) {
            StagedUpload::settleWhenReachable(endpoint, {item}, staging, token, kRecheckPause,
                                              kRecheckLimit, limits);
            return true;
        },
        lifeline_.guard([this, key, result](bool) {
            const auto found = edits_.find(key);
            if (found == edits_.end()) return;
            Edit& edit = *found->second;
            edit.recheck.release();
            edit.hostChecksum = result.checksum;
            edit.sentChecksum.reset();
            edit.inStep = result.modified;
            ++uploads_;
            hooks_.status(compose(_("Uploaded %1 at %2"), {edit.name, timeOfDay()}), true);
            if (hooks_.folderChanged) hooks_.folderChanged(edit.remoteDirectory);
            if (modifiedTime(edit.copy) != edit.inStep) decide(key);
        }),
        lifeline_.guard([this, key](std::exception_ptr error) {
            const auto found = edits_.find(key);
            if (found == edits_.end()) return;
            Edit& edit = *found->second;
            edit.recheck.release();
            try {
                std::rethrow_exception(error);
            } catch (const StagedUpload::Failure& failure) {
                // Still undecided: the next save's check accepts either version.
                if (failure.undecided()) return;
            } catch (...) {
            }
            edit.sentChecksum.reset();
            keptStatus(compose(_("Upload of %1 failed: %2"), {edit.name, errorDescription(error)}));
        }));
}

// ---- whether the host still answers while an upload runs ----

void ExternalEdits::checkAnswerLater(const std::string& key) {
    Edit& edit = *edits_.at(key);
    edit.answerCheck = Glib::signal_timeout().connect(
        [this, key] {
            checkAnswer(key);
            return false;
        },
        static_cast<unsigned>(answerLimits_.checkDelay.count()));
}

// A question of its own over the same connection: the upload's copy gives no sign of life
// while it runs, and a slow one is no reason to give up.
void ExternalEdits::checkAnswer(const std::string& key) {
    const auto found = edits_.find(key);
    if (found == edits_.end() || !found->second->uploading) return;
    Edit& edit = *found->second;
    edit.noAnswerNotice = Glib::signal_timeout().connect(
        [this, key] {
            hostSilent(key);
            return false;
        },
        static_cast<unsigned>(answerLimits_.notice.count()));
    edit.noAnswerLimit = Glib::signal_timeout().connect(
        [this, key] {
            stopUploadUnanswered(key);
            return false;
        },
        static_cast<unsigned>(answerLimits_.giveUp.count()));
    // Making the hidden folder and placing are questions to the host themselves: their end
    // is the answer.
    if (edit.step != StagedUpload::Step::copying) return;
    edit.answerQuestion = runInBackground<bool>(
        [endpoint = *endpoint_, name = edit.name](const CancellationToken& token) {
            RemoteFileCommands::runCommand(endpoint, "true", name, token);
            return true;
        },
        lifeline_.guard([this, key](bool) { hostAnswered(key); }),
        // A failed question says nothing the upload will not say itself.
        [](std::exception_ptr) {});
}

void ExternalEdits::stopWatchingAnswers(Edit& edit) {
    edit.answerCheck.disconnect();
    edit.noAnswerNotice.disconnect();
    edit.noAnswerLimit.disconnect();
    edit.answerQuestion.cancel();
    edit.toldWaiting = false;
}

void ExternalEdits::hostAnswered(const std::string& key) {
    const auto found = edits_.find(key);
    if (found == edits_.end() || !found->second->uploading) return;
    Edit& edit = *found->second;
    edit.noAnswerNotice.disconnect();
    edit.noAnswerLimit.disconnect();
    if (std::exchange(edit.toldWaiting, false))
        keptStatus(compose(_("Uploading %1\u2026"), {edit.name}));
    checkAnswerLater(key);
}

void ExternalEdits::hostSilent(const std::string& key) {
    const auto found = edits_.find(key);
    if (found == edits_.end() || !found->second->uploading) return;
    found->second->toldWaiting = true;
    keptStatus(
        compose(_("Upload of %1 is waiting for the host to answer\u2026"), {found->second->name}));
}

// The copy is stopped; what it staged is removed by itself or, with the host still silent,
// before the next upload of this edit.
void ExternalEdits::stopUploadUnanswered(const std::string& key) {
    const auto found = edits_.find(key);
    if (found == edits_.end() || !found->second->uploading) return;
    // A placing is not stopped: it ends by its own limit, and the host may finish it.
    if (found->second->step == StagedUpload::Step::placing) return;
    found->second->upload.cancel();
    found->second->leftBehind.push_back(found->second->staging);
    Uploaded stopped;
    stopped.failure = _("the host stopped answering");
    uploaded(key, std::move(stopped));
}

void ExternalEdits::uploaded(const std::string& key, Uploaded result) {
    const auto found = edits_.find(key);
    if (found == edits_.end()) return;
    Edit& edit = *found->second;
    edit.upload.release();
    edit.uploading = false;
    stopWatchingAnswers(edit);
    if (result.cleared) edit.leftBehind.clear();
    if (stopped_) return closingUploadEnded(key, result);
    if (result.conflict) return conflict(key);
    if (result.undecided) {
        keptStatus(compose(_("Upload of %1 not confirmed: %2"), {edit.name, result.failure}));
        recheck(key, result);
    } else if (!result.failure.empty()) {
        keptStatus(compose(_("Upload of %1 failed: %2"), {edit.name, result.failure}));
    } else {
        edit.inStep = result.modified;
        edit.hostChecksum = result.checksum;
        edit.sentChecksum.reset();
        ++uploads_;
        hooks_.status(compose(_("Uploaded %1 at %2"), {edit.name, timeOfDay()}), true);
        if (hooks_.folderChanged) hooks_.folderChanged(edit.remoteDirectory);
    }
    if (std::exchange(edit.decideAgain, false)) decide(key);
}

void ExternalEdits::conflict(const std::string& key) {
    Edit& edit = *edits_.at(key);
    edit.asking = true;
    AlertText question{compose(_("\u201C%1\u201D changed on the host"), {edit.name}),
                       _("Someone changed it on the host after Quorvel fetched it for editing. "
                         "Replace the host\u2019s version with yours?"),
                       {_("Replace"), _("Cancel")}};
    // Neither a stray Return nor Escape overwrites what someone else saved.
    question.returnCancels = true;
    hooks_.ask(std::move(question), lifeline_.guard([this, key](int button) {
        if (stopped_) return;
        const auto found = edits_.find(key);
        if (found == edits_.end()) return;
        found->second->asking = false;
        if (button == 0) return startUpload(key, true);
        keptStatus(
            compose(_("Upload of %1 skipped: it changed on the host"), {found->second->name}));
    }));
}

std::optional<fs::path> ExternalEdits::keptEditsFolder() { return UnsentEdits::folder(); }

bool ExternalEdits::hasUnsentSaves(const Edit& edit) const {
    return edit.uploading || edit.asking || modifiedTime(edit.copy) != edit.inStep;
}

// Kept before anything is tried, so that nothing is lost even if the program ends next.
void ExternalEdits::keepForClosing(Edit& edit) {
    edit.closedAt = modifiedTime(edit.copy);
    const auto folder = hooks_.keptFolder ? hooks_.keptFolder() : std::nullopt;
    if (!folder) return;
    try {
        edit.kept = UnsentEdits::keep(edit.copy, edit.name, endpoint_->host, *folder);
        edit.copy = *edit.kept;
    } catch (const std::exception&) {
        // Still sent from the private copy; the message then names that.
    }
}

void ExternalEdits::shutdown(std::function<void()> settled) {
    if (stopped_) {
        if (settled) settled();
        return;
    }
    stopped_ = true;
    // The browser behind these two may go before the last saves are sent; tell remains.
    hooks_.status = [](const std::string&, bool) {};
    hooks_.folderChanged = {};
    // A cancelled copy delivers nothing, so its folder goes here; its scp is ended by then.
    for (auto& [key, download] : downloads_) {
        download.task.cancel();
        removeFolder(download.folder);
    }
    downloads_.clear();
    std::vector<std::string> toSend;
    std::vector<std::string> changedOnHost;
    for (auto it = edits_.begin(); it != edits_.end();) {
        Edit& edit = *it->second;
        edit.pause.disconnect();
        edit.watcher.reset();
        if (!hasUnsentSaves(edit)) {
            removeFolder(edit.folder);
            it = edits_.erase(it);
            continue;
        }
        keepForClosing(edit);
        if (edit.asking)
            changedOnHost.push_back(it->first);
        else if (!edit.uploading)
            toSend.push_back(it->first);
        ++it;
    }
    if (edits_.empty()) {
        if (settled) settled();
        return;
    }
    settled_ = std::move(settled);
    closingLimit_ = Glib::signal_timeout().connect(
        [this] {
            giveUpClosing(_("the host did not answer in time"));
            return false;
        },
        static_cast<unsigned>(closingWait_.count()));
    // Quit does not wait: the uploads end with the program, and the user hears of them now.
    programEnd_ =
        onApplicationEnd([this] { giveUpClosing(_("Quorvel quit before the upload ended")); });
    for (const auto& key : toSend) startUpload(key, false);
    for (const auto& key : changedOnHost)
        finishClosing(key, _("it changed on the host after Quorvel fetched it"));
}

void ExternalEdits::close(std::shared_ptr<ExternalEdits> edits, std::function<void()> settled) {
    auto& closing = *edits;
    closing.shutdown([edits = std::move(edits), settled = std::move(settled)] {
        if (settled) settled();
    });
}

void ExternalEdits::closingUploadEnded(const std::string& key, const Uploaded& result) {
    Edit& edit = *edits_.at(key);
    if (result.conflict)
        return finishClosing(key, _("it changed on the host after Quorvel fetched it"));
    if (!result.failure.empty()) return finishClosing(key, result.failure);
    edit.hostChecksum = result.checksum;
    // An upload begun before the close sent the copy as it was then; a later save goes too.
    if (!edit.uploadSinceClose && result.modified != edit.closedAt) return startUpload(key, false);
    finishClosing(key, "");
}

void ExternalEdits::finishClosing(const std::string& key, const std::string& failure) {
    const auto found = edits_.find(key);
    if (found == edits_.end()) return;
    Edit& edit = *found->second;
    if (failure.empty()) {
        if (edit.kept) removeFile(*edit.kept);
        removeFolder(edit.folder);
    } else {
        hooks_.tell(compose(_("Changes to \u201C%1\u201D were not uploaded"), {edit.name}),
                    compose(_("Quorvel couldn\u2019t upload your last changes to \u201C%1\u201D on "
                              "%2: %3. They are kept in %4."),
                            {edit.name, endpoint_->host, failure, edit.copy.string()}));
        if (edit.kept) removeFolder(edit.folder);
    }
    edits_.erase(found);
    if (!edits_.empty()) return;
    closingLimit_.disconnect();
    programEnd_.disconnect();
    // Run from the main loop: the owner may end the connection and let go of this object.
    if (settled_) MainExecutor::post(std::exchange(settled_, {}));
}

// The uploads still running are stopped, not let go: one left to run would be cut by the
// end of the connection anyway, and the user would be told it failed when it might not have.
void ExternalEdits::giveUpClosing(const std::string& reason) {
    std::vector<std::string> keys;
    for (auto& [key, edit] : edits_) {
        edit->upload.cancel();
        keys.push_back(key);
    }
    for (const auto& key : keys) finishClosing(key, reason);
}

}  // namespace quorvel
