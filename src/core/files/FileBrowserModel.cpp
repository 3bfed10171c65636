/*
 * Keeps the file browser for one terminal tab: it lists the shell's folder on this machine or over
 * the tab's ssh connection, follows the shell's working directory, and holds the selection, the
 * status line and the transfers, previews and outside edits started from it. Listing runs off the
 * main thread. load() records the folder in loading_, and listingFinished or listingFailed then
 * moves the outcome into path_, listing_ and failedLoading_. Every observable value changes
 * through assign(), which emits changed_ with its Field only when the value really differs.
 * Callbacks that may outlive the model hold a weak pointer to it. shutdown() must run before the
 * tab lets go of it.
 */
#include "core/files/FileBrowserModel.h"

#include <giomm/file.h>
#include <glibmm/ustring.h>

#include <chrono>
#include <exception>

#include "base/Translation.h"
#include "core/files/BrowserTerminalCd.h"
#include "core/files/DirectoryLister.h"
#include "core/files/FileTransfer.h"
#include "core/files/LocalCopy.h"
#include "core/files/LocalDirectoryLister.h"
#include "core/files/PrivateTempFolder.h"
#include "core/files/RemoteDirectoryLister.h"
#include "core/files/UploadCollisions.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/SSHArguments.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "core/terminal/TypedPathQuoting.h"
#include "core/util/ErrorDescription.h"
#include "core/util/VisibleCommandText.h"
#include "platform/DesktopNotice.h"
#include "platform/FileManagerReveal.h"
#include "platform/LocalSystem.h"
#include "platform/UserFolders.h"

namespace quorvel {

namespace {

// The machine a session's folder sizes belong to in the shared cache.
std::string sizeTarget(const TerminalSession& session) {
    // A local tab has no host and gets an empty key. Otherwise the key is the ssh destination, a
    // colon and the port, so one host reached on two ports keeps two sets of sizes.
    const auto& host = session.kind().host();
    if (!host) return {};
    return SSHArguments::destination(*host) + ":" + std::to_string(host->port());
}

// A path that ends in a separator has an empty filename, so its folder's name is used instead:
// "/tmp/photos/" gives "photos". Only when both are empty, as for "/", is the whole path shown.
std::string lastComponent(const std::filesystem::path& file) {
    auto name = file.filename().string();
    if (name.empty()) name = file.parent_path().filename().string();
    return name.empty() ? file.string() : name;
}

// An ssh tab's lister goes through the session's shared connection socket, so it opens no login of
// its own. The host is dereferenced unchecked because an ssh kind is taken to always carry one.
std::unique_ptr<DirectoryLister> listerFor(const TerminalSession& session,
                                           ListingBounds bounds = {}) {
    if (!session.kind().isSSH()) return std::make_unique<LocalDirectoryLister>();
    const SSHHost& host = *session.kind().host();
    return std::make_unique<RemoteDirectoryLister>(SSHArguments::destination(host), host.port(),
                                                   session.muxSocketPath(), bounds);
}

}  // namespace

// The model has to be owned by a shared_ptr: load, setStatus and the transfers hand
// weak_from_this() to their callbacks.
std::shared_ptr<FileBrowserModel> FileBrowserModel::create(
    const std::shared_ptr<TerminalSession>& session, FolderSizeCache& folderSizes) {
    return std::shared_ptr<FileBrowserModel>(new FileBrowserModel(session, folderSizes));
}

FileBrowserModel::FileBrowserModel(const std::shared_ptr<TerminalSession>& session,
                                   FolderSizeCache& folderSizes)
    : session_(session),
      isSSH_(session->kind().isSSH()),
      // The browser may be gone when a closing tab's uploads stopped; the desktop still
      // shows the notice.
      uploads_(std::make_shared<UploadsInFlight>(&DesktopNotice::send)),
      sizes_(std::make_unique<DirectorySizes>(session->toolRunner(), folderSizes,
                                              sizeTarget(*session))) {
    // Folder sizes are not measured at once, so a quick run through several folders does not start
    // measurements for each one.
    sizes_->setStartDelay(kSizesStartDelay);
    // The search's factories hold only a weak session. Once the tab is gone they yield nullptr
    // rather than keeping the session alive.
    std::weak_ptr<TerminalSession> weak = session;
    search_ = std::make_unique<HostSearch>(
        [weak]() -> std::unique_ptr<HostToolRunner> {
            auto owner = weak.lock();
            return owner ? owner->toolRunner() : nullptr;
        },
        [weak]() -> std::unique_ptr<DirectoryLister> {
            auto owner = weak.lock();
            return owner ? listerFor(*owner) : nullptr;
        });
    searchChanged_ = search_->signal_changed().connect([this] { changed_.emit(Field::search); });
    // A change to the session's exit message means its ssh ended or restarted;
    // sessionEndedOrRestarted decides whether the connection wait is affected.
    sessionEnded_ =
        session->signal_exit_message_changed().connect([this] { sessionEndedOrRestarted(); });
    // Shared by the previewer and the outside edits: a transient text clears itself after a delay,
    // any other text stays until the next one.
    auto status = [this](const std::string& text, bool transient) {
        reportStatus(text, transient);
    };
    // The endpoint is absent for a local tab, and each preview gets a fresh private folder under
    // "preview".
    previewer_ = std::make_unique<FilePreviewer>(
        endpoint(),
        FilePreviewer::Hooks{status, [] { return PrivateTempFolder::makeSubfolder("preview"); }});
    // The edits are shared so that ExternalEdits::close can keep them alive after the browser is
    // gone. The hooks follow the struct's order: status, ask through the session's alert signal
    // (dropped when the session is gone), folder changes that relist the shown folder, a private
    // "edit" folder per host, the kept folder and a desktop notice.
    edits_ = std::make_shared<ExternalEdits>(
        endpoint(), std::make_shared<GioEditorLauncher>(),
        ExternalEdits::Hooks{status,
                             [weak](const AlertText& alert, const AlertCompletion& completion) {
                                 if (auto owner = weak.lock())
                                     owner->signal_alert_requested().emit(alert, completion);
                             },
                             [this](const std::string& folder) { directoryChanged(folder); },
                             [host = endpoint() ? endpoint()->host : std::string()] {
                                 return PrivateTempFolder::makeSubfolder("edit", host);
                             },
                             [] { return ExternalEdits::keptEditsFolder(); },
                             // The browser may be gone by then; the desktop still shows it.
                             &DesktopNotice::send});
}

FileBrowserModel::~FileBrowserModel() = default;

// Built anew on each call from the live session. It is absent once the session is gone or when the
// tab is local.
std::optional<RemoteEndpoint> FileBrowserModel::endpoint() const {
    auto owner = session();
    if (!owner || !owner->kind().isSSH()) return std::nullopt;
    const auto& host = *owner->kind().host();
    return RemoteEndpoint{host.username(), host.hostname(), host.port(),
                          ConnectionSharing::sshHelperOptions(owner->muxSocketPath())};
}

void FileBrowserModel::reportStatus(const std::string& text, bool transient) {
    if (transient)
        setStatus(text);
    else
        setKeptStatus(text);
}

// ---- waiting for the connection, watching a local folder ----

// An ssh tab lists nothing before its connection master answers: the login in the
// terminal may still be going on.
void FileBrowserModel::probeConnection() {
    // Any earlier error is cleared first. A session that has already exited fails at once instead
    // of waiting for a master that will never answer, and assigning probe_ drops any earlier
    // probe.
    auto owner = session();
    if (!isSSH_ || !owner) return;
    assign(errorMessage_, std::optional<std::string>(), Field::errorMessage);
    if (owner->exitMessage()) return connectionFailed(*owner);
    assign(isConnecting_, true, Field::isConnecting);
    probe_ = std::make_unique<ConnectionProbe>(owner->muxSocketPath(),
                                               SSHArguments::destination(*owner->kind().host()),
                                               [this] { probeEnded(); });
}

// The tab's ssh ended before the browser had a folder to show (a refused connection or host
// key): its master will never answer, so the wait ends now with the reason.
void FileBrowserModel::connectionFailed(const TerminalSession& owner) {
    // Dropping the probe stops the wait; its callback cannot clear isConnecting_ or start a
    // listing afterwards.
    probe_.reset();
    assign(isConnecting_, false, Field::isConnecting);
    const auto& host = owner.kind().host()->name();
    const auto exit = owner.exitMessage();
    assign(errorMessage_,
           std::optional<std::string>(
               exit ? compose(_("Could not connect to \u201C%1\u201D. %2"), {host, *exit})
                    : compose(_("Could not connect to \u201C%1\u201D."), {host})),
           Field::errorMessage);
}

void FileBrowserModel::sessionEndedOrRestarted() {
    auto owner = session();
    // Acts only for a started ssh tab that has never shown a folder. Once a folder is shown, a
    // later exit leaves the last listing in place.
    if (!isSSH_ || !started_ || !owner || path_) return;
    if (owner->exitMessage()) {
        // An exit while connecting ends the wait with the reason. A cleared exit message means a
        // restart, and it starts a new probe only when neither a probe nor a listing is already
        // running.
        if (isConnecting_) connectionFailed(*owner);
    } else if (!isConnecting_ && !isLoading_) {
        // Restarted: wait for the new connection as at the start.
        probeConnection();
    }
}

void FileBrowserModel::probeEnded() {
    assign(isConnecting_, false, Field::isConnecting);
    // "~" is handed to the lister as it stands. The folder it resolves to is what listingFinished
    // stores in path_.
    load("~", false);
}

void FileBrowserModel::startWatcher(const std::string& folder) {
    // Local tabs only; a remote folder is relisted by the outside edits' folder hook instead. The
    // old watcher is reset before the new one starts, so only one folder is ever watched.
    if (isSSH_) return;
    watcher_.reset();
    // A change seen while hidden is remembered for setShown. An idle browser relists at once. A
    // change during the listing of this same folder asks for one more listing after it, and a
    // change during a listing of another folder is dropped.
    watcher_ = FolderWatcher::start(folder, [this, folder] {
        if (!shown_) {
            changedWhileHidden_ = true;
            return;
        }
        if (!isLoading_ && path_)
            load(*path_, false);
        else if (isLoading_ && loading_ && loading_->folder == folder)
            relistAfter_ = true;
    });
}

std::shared_ptr<TerminalSession> FileBrowserModel::session() const { return session_.lock(); }

template <class T>
void FileBrowserModel::assign(T& slot, T value, Field field) {
    // Repeating a value emits nothing, so callers may assign freely without sending observers
    // redundant updates.
    if (slot == value) return;
    slot = std::move(value);
    changed_.emit(field);
}

void FileBrowserModel::setSelection(std::set<std::string> paths) {
    assign(selection_, std::move(paths), Field::selection);
}

void FileBrowserModel::setPendingSelectionName(std::optional<std::string> name) {
    // This emits nothing: the name only matters to the next listingFinished, which picks the rows
    // to select by it.
    pendingSelectionName_ = std::move(name);
}

// ---- derived values ----

std::optional<FileEntry> FileBrowserModel::selectedEntry() const {
    // Only a single selection has an entry. It is looked up in the search results while a search
    // is shown, otherwise in the listing, reusing one id buffer across rows; an id no longer
    // present gives nothing.
    if (selection_.size() != 1) return std::nullopt;
    const auto& wanted = *selection_.begin();
    const auto& hits = searchResults();
    const auto& list = hits ? *hits : entries();
    std::string id;
    for (const auto& entry : list) {
        entry.writeId(id);
        if (id == wanted) return entry;
    }
    return std::nullopt;
}

std::string FileBrowserModel::statusPathText() const {
    // Two or more selected items show a count, one shows its full path, and none shows the folder,
    // or an empty text before any folder is known.
    if (selection_.size() >= 2)
        return compose(ngettext("%1 item selected", "%1 items selected", selection_.size()),
                       {std::to_string(selection_.size())});
    if (auto entry = selectedEntry()) return entry->id();
    return path_.value_or("");
}

std::string FileBrowserModel::editRefusedText() {
    return _(
        "The editor didn\u2019t start: a command runs in the terminal, or its line holds "
        "text");
}

std::optional<std::string> FileBrowserModel::editCommand(const std::string& file,
                                                         TypedPathQuoting::Reader reader) {
    // The file's path is quoted for the shell the terminal runs; a name the quoting cannot type
    // gives no command, and the caller reports untypableText.
    const auto word = TypedPathQuoting::quoted(file, reader);
    if (!word) return std::nullopt;
    return "nano " + *word;
}

std::string FileBrowserModel::untypableText() {
    return _(
        "Nothing was typed: the terminal\u2019s shell can\u2019t be given this name, which "
        "holds a line break or another control character");
}

std::string FileBrowserModel::transferLabel(const std::vector<std::string>& names) {
    // A single item is named as it is; any other count, zero included, is shown as a number of
    // items.
    if (names.size() == 1) return names.front();
    return compose(ngettext("%1 item", "%1 items", names.size()), {std::to_string(names.size())});
}

// ---- listing and following the terminal ----

void FileBrowserModel::setShown(bool shown) {
    if (shown_ == shown) return;
    shown_ = shown;
    // Hiding stops size measurements. A listing under way is cancelled and saved in
    // interruptedLoading_, so showing the tab again starts that same folder rather than the stale
    // one.
    if (!shown) {
        // Sizes measured so far stay; the rest is measured when the tab is shown again.
        sizes_->cancelAll();
        // A listing nobody sees is not worth a host's time: it ends, there too.
        if (isLoading_ && loading_) {
            listTask_.cancel();
            interruptedLoading_ = std::exchange(loading_, std::nullopt);
            assign(isLoading_, false, Field::isLoading);
        }
        return;
    }
    // Before start() nothing is listed. Showing resumes an interrupted listing first, then a
    // folder that changed while hidden, and otherwise only measures the sizes still missing.
    if (!started_) return;
    if (interruptedLoading_) {
        const auto next = *std::exchange(interruptedLoading_, std::nullopt);
        load(next.folder, next.cdInTerminal);
        return;
    }
    // The exchange clears the flag even while a listing runs; that listing already brings fresh
    // rows.
    if (std::exchange(changedWhileHidden_, false) && path_ && !isLoading_)
        load(*path_, false);
    else if (!isLoading_)
        sizes_->inspect(entries());
}

void FileBrowserModel::start() {
    // Runs once; refresh clears started_ to run it again. A local tab without a known directory
    // opens the home folder. An ssh tab without one first waits for its connection.
    if (started_) return;
    started_ = true;
    auto owner = session();
    if (!owner) return;
    const auto directory = owner->currentDirectory();
    if (!isSSH_) {
        lastSeenTerminalCwd_ = directory;
        load(directory.value_or(LocalSystem::homeDirectory()), false);
        return;
    }
    if (!directory) {
        probeConnection();
        return;
    }
    lastSeenTerminalCwd_ = directory;
    load(*directory, false);
}

void FileBrowserModel::load(const std::string& folder, bool cdInTerminal) {
    // A new listing replaces any earlier one. It drops the interrupted and failed records and a
    // pending relist, since all of them referred to an earlier request.
    listTask_.cancel();
    interruptedLoading_.reset();
    failedLoading_.reset();
    relistAfter_ = false;
    assign(errorMessage_, std::optional<std::string>(), Field::errorMessage);
    auto owner = session();
    // Without a session nothing can be listed, so the loading state ends here and no callback will
    // follow.
    if (!owner) {
        loading_.reset();
        assign(isLoading_, false, Field::isLoading);
        return;
    }
    assign(isLoading_, true, Field::isLoading);
    loading_ = Loading{folder, cdInTerminal};
    struct Listed {
        std::string path;
        std::shared_ptr<const FileListing> listing;
        bool stoppedAtBound = false;
    };
    std::shared_ptr<const DirectoryLister> lister = listerFor(*owner, listingBounds_);
    // The callbacks hold only a weak pointer, so a model freed mid-listing receives nothing.
    std::weak_ptr<FileBrowserModel> weak = weak_from_this();
    // Comparing and ranking happen on the lister's thread too: the main thread only swaps
    // rows. Listings are immutable, so the one shown now may be read there.
    listTask_ = runInBackground<Listed>(
        [lister, folder, shown = listing_](const CancellationToken& token) {
            auto listed = lister->list(folder, token);
            // A cancelled task delivers nothing: no need to rank what nobody will see.
            if (token.isCancelled()) return Listed{};
            // When the rows equal those already shown, the shown listing itself is passed back,
            // and listingFinished then emits no entries change.
            if (listed.entries == shown->entries())
                return Listed{std::move(listed.path), shown, listed.stoppedAtBound};
            return Listed{std::move(listed.path), FileListing::make(std::move(listed.entries)),
                          listed.stoppedAtBound};
        },
        [weak, cdInTerminal](Listed listed) {
            if (auto model = weak.lock()) {
                model->listingFinished(listed.path, std::move(listed.listing), cdInTerminal);
                // The bound is reported after the new rows are in place, so the message counts
                // them. A relist asked for while this listing ran follows last, with the folder as
                // resolved.
                if (listed.stoppedAtBound) model->listingStoppedAtBound();
                if (std::exchange(model->relistAfter_, false)) model->load(listed.path, false);
            }
        },
        [weak](std::exception_ptr error) {
            if (auto model = weak.lock()) model->listingFailed(errorDescription(error));
        });
}

void FileBrowserModel::listingFinished(const std::string& resolved,
                                       std::shared_ptr<const FileListing> listing,
                                       bool cdInTerminal) {
    // The finished request is dropped first. The resolved folder can differ from the requested
    // one, as "~" does.
    loading_.reset();
    assign(path_, std::optional<std::string>(resolved), Field::path);
    // An unchanged listing comes back as the one the table already shows.
    if (listing != listing_) {
        listing_ = std::move(listing);
        changed_.emit(Field::entries);
    }
    assign(isLoading_, false, Field::isLoading);
    assign(isConnecting_, false, Field::isConnecting);
    std::set<std::string> kept;
    std::string id;
    for (const auto& entry : entries()) {
        entry.writeId(id);
        // After opening a search result, rows are picked by the remembered name. Otherwise the
        // selected ids that still exist stay selected and vanished ones are dropped.
        if (pendingSelectionName_ ? entry.name == *pendingSelectionName_ : selection_.contains(id))
            kept.insert(id);
    }
    pendingSelectionName_.reset();
    setSelection(std::move(kept));
    startWatcher(resolved);
    if (shown_) sizes_->inspect(entries());
    // Only a navigation started in the browser moves the shell. Outcomes other than ran or waiting
    // are shown as a status text.
    if (cdInTerminal) {
        if (auto owner = session()) {
            const auto outcome = terminalCd_.follow(*owner, resolved);
            if (outcome != BrowserTerminalCd::Outcome::ran &&
                outcome != BrowserTerminalCd::Outcome::waiting)
                setStatus(BrowserTerminalCd::statusText(outcome));
        }
    }
}

void FileBrowserModel::listingStoppedAtBound() {
    // The count is of the rows actually shown, so a listing stopped after 500 rows reads "after
    // 500 items".
    const auto count = static_cast<unsigned long>(entries().size());
    assign(errorMessage_,
           std::optional<std::string>(compose(
               ngettext("The listing was stopped after %1 item: the folder holds more than "
                        "the browser shows.",
                        "The listing was stopped after %1 items: the folder holds more than "
                        "the browser shows.",
                        count),
               {std::to_string(count)})),
           Field::errorMessage);
}

void FileBrowserModel::listingFailed(const std::string& message) {
    // The failed request is kept so that refresh or a repeated shell report can retry exactly that
    // folder. A relist asked for during it is dropped as well.
    failedLoading_ = std::exchange(loading_, std::nullopt);
    relistAfter_ = false;
    // The shell is in the folder that could not be listed: the browser names that folder,
    // with the error and no rows, rather than the one the shell has left. A navigation of
    // the browser's own that failed typed no cd, so the shell and the listing stay.
    if (failedLoading_ && !failedLoading_->cdInTerminal &&
        failedLoading_->folder.starts_with('/') && path_ != failedLoading_->folder) {
        watcher_.reset();
        assign(path_, std::optional<std::string>(failedLoading_->folder), Field::path);
        listing_ = std::make_shared<const FileListing>();
        changed_.emit(Field::entries);
        setSelection({});
    }
    assign(isLoading_, false, Field::isLoading);
    assign(errorMessage_, std::optional<std::string>(message), Field::errorMessage);
}

void FileBrowserModel::terminalDirectoryChanged(const std::optional<std::string>& directory) {
    // Reports before start() are ignored; start reads the shell's directory itself.
    if (!directory || !started_) return;
    // The shell reports the folder whose listing failed once more: it may have gone there
    // anew (cd .. && cd it), and the host may answer now.
    const bool retry = !isLoading_ && failedLoading_ && failedLoading_->folder == *directory;
    if (lastSeenTerminalCwd_ == directory && !retry) return;
    lastSeenTerminalCwd_ = directory;
    // The browser follows the shell now: a cd still waiting to take the shell elsewhere goes.
    terminalCd_.cancel();
    probe_.reset();
    assign(isConnecting_, false, Field::isConnecting);
    // A listing still running was asked for before this report: whatever folder it lists,
    // the shell has left it since, so the folder reported now is listed after it.
    if (path_ == directory && !isLoading_ && !retry) return;
    load(*directory, false);
}

bool FileBrowserModel::namesKnown(const std::vector<FileEntry>& entries) {
    // Stops at the first entry whose name is uncertain and reports that entry alone; an empty list
    // counts as known.
    for (const auto& entry : entries) {
        if (!entry.nameUncertain) continue;
        setStatus(compose(_("Quorvel can\u2019t tell the exact name of \u201C%1\u201D: the "
                            "host\u2019s ls shows some of its characters as \u201C?\u201D, and "
                            "no other name there fits it."),
                          {visibleNameText(entry.name)}));
        return false;
    }
    return true;
}

void FileBrowserModel::open(const FileEntry& chosen) {
    // Clearing the search may drop the row the entry came from.
    const FileEntry entry = chosen;
    if (!namesKnown({entry})) return;
    if (searchResults()) {
        clearSearch();
        pendingSelectionName_ = entry.name;
        // The folder holding the hit is opened and the shell is moved there; after listing, the
        // row with the hit's name is selected.
        load(entry.directoryPath, true);
    } else if (entry.opensAsFolder()) {
        // A folder opens in the browser and the shell follows. Any other entry has its path typed
        // at the prompt.
        load(entry.id(), true);
    } else {
        insertPathsInTerminal({entry});
    }
}

void FileBrowserModel::insertPathsInTerminal(const std::vector<FileEntry>& entries) {
    if (entries.empty() || !namesKnown(entries)) return;
    auto owner = session();
    if (!owner) return;
    std::vector<std::string> paths;
    for (const auto& entry : entries) paths.push_back(entry.id());
    // All paths are typed as one text quoted for the tab's shell. If any name cannot be typed,
    // nothing is typed at all.
    const auto typed = TypedPathQuoting::typedText(paths, owner->typedPathReader());
    if (!typed) return setStatus(untypableText());
    // The keyboard moves to the terminal so the user can go on with the typed line.
    owner->terminalView().typeText(*typed);
    owner->signal_focus_requested().emit();
}

void FileBrowserModel::copyPaths(const std::vector<FileEntry>& entries) {
    if (entries.empty() || !namesKnown(entries)) return;
    std::string text;
    // One path per line, with no trailing line break: "/a" and "/b" give "/a\n/b".
    for (const auto& entry : entries) {
        if (!text.empty()) text += '\n';
        text += entry.id();
    }
    copyRequested_.emit(text);
}

void FileBrowserModel::refresh(bool recalculateSizes) {
    // Forgetting the shown entries' sizes makes them be measured again once the new rows arrive.
    if (recalculateSizes) sizes_->forget(entries());
    if (isLoading_ && loading_) {
        // The folder on its way replaces the one shown: listing that again would undo it.
        const auto next = *loading_;
        load(next.folder, next.cdInTerminal);
    } else if (failedLoading_ && path_) {
        // Retry is about the listing that failed, not about the folder shown before it.
        const auto failed = *failedLoading_;
        load(failed.folder, failed.cdInTerminal);
    } else if (path_) {
        load(*path_, false);
    } else if (!isSSH_) {
        // A local tab that never got a folder starts from scratch, reading the shell's directory
        // again.
        started_ = false;
        start();
    } else {
        // Checks the connection again rather than opening one of its own.
        probe_.reset();
        probeConnection();
    }
}

void FileBrowserModel::directoryChanged(const std::string& folder) {
    // A folder that does not start with "/" may be given relative to the home folder, so it can be
    // the shown one and is relisted to be sure.
    const bool maybeHome = !folder.starts_with('/');
    if (isLoading_ && loading_) {
        // A listing under way gets one more pass after it, so a write during it is not missed.
        if (maybeHome || loading_->folder == folder) relistAfter_ = true;
    } else if (path_ && (maybeHome || *path_ == folder)) {
        load(*path_, false);
    }
}

// ---- status line ----

void FileBrowserModel::setStatus(const std::string& text) {
    // Disconnecting first keeps an older timer from clearing the new text early. Without a session
    // the text stays, since no timer can be started.
    statusClear_.disconnect();
    assign(statusMessage_, std::optional<std::string>(text), Field::statusMessage);
    auto owner = session();
    if (!owner) return;
    std::weak_ptr<FileBrowserModel> weak = weak_from_this();
    statusClear_ = owner->startTimer(
        [weak] {
            if (auto model = weak.lock())
                model->assign(model->statusMessage_, std::optional<std::string>(),
                              Field::statusMessage);
            // Returning false runs the timer only once.
            return false;
        },
        std::chrono::seconds(kStatusClearDelaySeconds));
}

// A text that stays until the next one: no pending clearing may take it away.
void FileBrowserModel::setKeptStatus(std::string text) {
    statusClear_.disconnect();
    assign(statusMessage_, std::optional<std::string>(std::move(text)), Field::statusMessage);
}

std::string FileBrowserModel::sizeText(const FileEntry& entry) const {
    return sizes_->sizeText(entry);
}

std::int64_t FileBrowserModel::sizeSortKey(const FileEntry& entry) const {
    return sizes_->sortKey(entry);
}

void FileBrowserModel::preview(const FileEntry& entry, FilePreviewer::OnReady onReady) {
    // A row with an uncertain name is neither previewed nor handed on.
    if (namesKnown({entry})) previewer_->preview(entry, std::move(onReady));
}

void FileBrowserModel::editInTerminal(const FileEntry& entry) {
    auto owner = session();
    if (!owner || !namesKnown({entry})) return;
    // A command running there, or text on the line, would take the editor's command as more
    // of its own input.
    if (owner->shellLine() == ShellPromptTracker::Line::busy) {
        setStatus(editRefusedText());
        return;
    }
    // At an empty prompt the editor starts. Where the line cannot be known (a shell that marks
    // no prompts) its command waits on the line for the user, who gets the keyboard there.
    const auto command = editCommand(entry.id(), owner->typedPathReader());
    if (!command) return setStatus(untypableText());
    // When the command cannot be run at a known prompt it is pasted for the user to run.
    if (!owner->runCommandAtPrompt(*command)) owner->terminalView().pasteText(*command);
    owner->signal_focus_requested().emit();
}

void FileBrowserModel::editOutside(const FileEntry& entry) {
    // The outside edits take the entry only when its exact name is known.
    if (namesKnown({entry})) edits_->edit(entry);
}

void FileBrowserModel::shutdown(std::function<void()> settled) {
    // Listing, pending cd, connection wait, local transfers, status timer and watcher all stop
    // here, so none of them can touch the model after it is released.
    listTask_.cancel();
    terminalCd_.cancel();
    loading_.reset();
    interruptedLoading_.reset();
    probe_.reset();
    transfers_.clear();
    statusClear_.disconnect();
    watcher_.reset();
    // The tab lets go of the browser as soon as this returns; both keep themselves till then.
    auto waiting = std::make_shared<int>(2);
    auto oneSettled = [waiting, settled = std::move(settled)] {
        if (--*waiting == 0 && settled) settled();
    };
    UploadsInFlight::close(uploads_, oneSettled);
    ExternalEdits::close(edits_, oneSettled);
    search_->stopSearch();
    sizes_->cancelAll();
    previewer_->shutdown();
}

// ---- transfers ----

void FileBrowserModel::upload(const std::vector<std::filesystem::path>& files) {
    // Nothing is sent before a folder is shown or with no files. The label uses each file's last
    // path component.
    if (!path_ || files.empty()) return;
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(lastComponent(file));
    auto label = transferLabel(names);
    if (isSSH_)
        uploadRemotely(files, std::move(label));
    else
        uploadLocally(files, std::move(label));
}

void FileBrowserModel::uploadLocally(const std::vector<std::filesystem::path>& files,
                                     std::string label) {
    std::weak_ptr<FileBrowserModel> weak = weak_from_this();
    // The target is taken now, so navigating while the copy runs does not change where files go.
    const auto folder = *path_;
    const auto id = nextTransferID_++;
    addTransfer(id, runInBackground<bool>(
                        [files, folder](const CancellationToken& token) {
                            LocalCopy::copyItems(files, folder, token);
                            return true;
                        },
                        [weak, label, id](bool) {
                            // Success and failure both end the transfer and relist the shown
                            // folder. A failure keeps its text until the next one.
                            if (auto model = weak.lock()) {
                                model->setStatus(compose(_("Copied %1"), {label}));
                                model->transferEnded(id);
                                model->refresh(false);
                            }
                        },
                        [weak, id](std::exception_ptr error) {
                            if (auto model = weak.lock()) {
                                model->setKeptStatus(
                                    compose(_("Copy failed: %1"), {errorDescription(error)}));
                                model->transferEnded(id);
                                model->refresh(false);
                            }
                        }));
}

void FileBrowserModel::uploadRemotely(const std::vector<std::filesystem::path>& files,
                                      std::string label) {
    auto owner = session();
    const auto remote = endpoint();
    if (!owner || !remote) return;
    setKeptStatus(compose(_("Uploading %1\u2026"), {label}));
    std::weak_ptr<FileBrowserModel> weak = weak_from_this();
    // The id is reserved before the task exists because the task's callbacks need it. add() stores
    // the task under that id once it is made.
    const auto id = uploads_->reserve();
    StagedUpload::Place place{*path_, StagedUpload::stagingName()};
    auto progress = std::make_shared<StagedUpload::Progress>();
    auto task = UploadCollisions::upload(
        owner->toolRunner(), *remote, files, place, *path_, progress, uploads_->limits(),
        {[weak](const AlertText& alert, const AlertCompletion& completion) {
             if (auto model = weak.lock())
                 if (auto session = model->session())
                     session->signal_alert_requested().emit(alert, completion);
         },
         [weak, label, id](bool copied) {
             if (auto model = weak.lock()) {
                 model->setStatus(compose(copied ? _("Uploaded %1") : _("Skipped %1"), {label}));
                 model->uploadEnded(id);
             }
         },
         [weak, id](std::exception_ptr error) {
             if (auto model = weak.lock()) {
                 model->setKeptStatus(compose(_("Upload failed: %1"), {errorDescription(error)}));
                 model->uploadEnded(id);
             }
         },
         [weak, label](const std::string& message) {
             if (auto model = weak.lock())
                 model->setKeptStatus(
                     compose(_("Upload of %1 not confirmed: %2"), {label, message}));
         }});
    uploads_->add(
        id, {std::move(task), std::move(progress), std::move(label), owner->kind().host()->name()});
    changed_.emit(Field::transfer);
}

// Transfers run side by side; each reports into the one status line when it ends.
void FileBrowserModel::addTransfer(std::uint64_t id, Task task) {
    transfers_.emplace(id, std::move(task));
    changed_.emit(Field::transfer);
}

void FileBrowserModel::transferEnded(std::uint64_t id) {
    // A missing id is ignored, as after cancelTransfers has cleared them all, but observers are
    // still told transfers changed.
    if (auto it = transfers_.find(id); it != transfers_.end()) {
        it->second.release();
        transfers_.erase(it);
    }
    changed_.emit(Field::transfer);
}

// Every upload ends with a fresh listing of whatever folder is shown by then.
void FileBrowserModel::uploadEnded(UploadsInFlight::Id id) {
    uploads_->ended(id);
    changed_.emit(Field::transfer);
    refresh(false);
}

void FileBrowserModel::download(const std::vector<FileEntry>& entries) {
    // Downloads need a remote tab, entries with known names and a Downloads folder; without any of
    // them nothing starts.
    const auto remote = endpoint();
    if (!remote || entries.empty() || !namesKnown(entries)) return;
    const auto downloads = UserFolders::downloads();
    if (!downloads) return;
    std::vector<std::string> names;
    std::vector<FileTransfer::DownloadItem> items;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
        // Each item carries its remote path, its name and whether it is a folder.
        items.push_back({entry.id(), entry.name, entry.kind.isDirectory()});
    }
    const auto label = transferLabel(names);
    setKeptStatus(compose(_("Downloading %1\u2026"), {label}));
    std::weak_ptr<FileBrowserModel> weak = weak_from_this();
    const auto id = nextTransferID_++;
    addTransfer(id, FileTransfer::downloadAsync(
                        std::move(items), remote->user, remote->host, remote->port, *downloads,
                        remote->extraSSHArguments,
                        [weak, label, id](std::vector<std::filesystem::path> written) {
                            if (auto model = weak.lock()) {
                                model->setStatus(compose(_("Downloaded %1 to Downloads"), {label}));
                                model->transferEnded(id);
                            }
                            // The written files are revealed even when the browser is gone, since
                            // the file manager does not need it.
                            FileManagerReveal::showItems(written);
                        },
                        [weak, id](std::exception_ptr error) {
                            if (auto model = weak.lock()) {
                                model->setKeptStatus(
                                    compose(_("Download failed: %1"), {errorDescription(error)}));
                                model->transferEnded(id);
                            }
                        }));
}

void FileBrowserModel::cancelTransfers() {
    // With nothing running nothing is reported. Local transfers are dropped and the uploads
    // cancelled, then the folder is relisted to show what arrived.
    if (!transferRunning()) return;
    transfers_.clear();
    uploads_->cancelAll();
    setStatus(_("Transfer canceled"));
    changed_.emit(Field::transfer);
    refresh(false);
}

DraggedFile FileBrowserModel::draggedFile(const FileEntry& entry) const {
    // The endpoint is absent for a local tab, so a drag then carries a local path alone.
    return {entry.name, entry.id(), entry.contentType(), entry.kind.isDirectory(), endpoint()};
}

}  // namespace quorvel
