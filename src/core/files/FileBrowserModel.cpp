#include "core/files/FileBrowserModel.h"

#include <giomm/file.h>

#include <chrono>
#include <exception>

#include "core/files/DirectoryLister.h"
#include "core/files/FileDownload.h"
#include "core/files/FileTransfer.h"
#include "core/files/LocalCopy.h"
#include "core/store/SSHHost.h"
#include "core/terminal/ConnectionSharing.h"
#include "core/terminal/LocalSystem.h"
#include "core/terminal/SSHArguments.h"
#include "core/terminal/TerminalSession.h"
#include "core/terminal/TypedPathQuoting.h"
#include "platform/FileManagerReveal.h"

namespace quorvel {

namespace {

std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string trimmed(const std::string& text) {
    constexpr const char* kBlanks = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string lastComponent(const std::filesystem::path& file) {
    auto name = file.filename().string();
    if (name.empty()) name = file.parent_path().filename().string();
    return name.empty() ? file.string() : name;
}

}  // namespace

std::shared_ptr<FileBrowserModel> FileBrowserModel::create(
    const std::shared_ptr<TerminalSession>& session) {
    return std::shared_ptr<FileBrowserModel>(new FileBrowserModel(session));
}

FileBrowserModel::FileBrowserModel(const std::shared_ptr<TerminalSession>& session)
    : session_(session), isSSH_(session->kind().isSSH()) {}

// ---- waiting for the connection, watching a local folder ----

// An ssh tab lists nothing before its connection master answers: the login in the
// terminal may still be going on.
void FileBrowserModel::probeConnection() {
    if (!isSSH_) return;
    assign(isConnecting_, true, Field::isConnecting);
    auto owner = session();
    if (!owner) return;
    std::weak_ptr<FileBrowserModel> weak = weak_from_this();
    if (!owner->muxSocketPath()) {
        probeTimer_ = owner->startTimer(
            [weak] {
                if (auto model = weak.lock()) model->probeEnded();
                return false;
            },
            std::chrono::seconds(kProbeWaitWithoutSocketSeconds));
        return;
    }
    checkConnection(0);
}

void FileBrowserModel::checkConnection(int failures) {
    auto owner = session();
    if (!owner || !owner->muxSocketPath()) return;
    std::weak_ptr<FileBrowserModel> weak = weak_from_this();
    probeTask_ = ConnectionSharing::isMuxMasterAliveAsync(
        *owner->muxSocketPath(), SSHArguments::destination(*owner->kind().host()),
        [weak, failures](bool alive) {
            auto model = weak.lock();
            if (!model) return;
            if (alive || failures + 1 >= kMostConnectionChecks) {
                model->probeEnded();
                return;
            }
            auto owner = model->session();
            if (!owner) return;
            model->probeTimer_ = owner->startTimer(
                [weak, failures] {
                    if (auto again = weak.lock()) again->checkConnection(failures + 1);
                    return false;
                },
                std::chrono::seconds(kProbePauseSeconds));
        });
}

void FileBrowserModel::probeEnded() {
    assign(isConnecting_, false, Field::isConnecting);
    load("~", false);
}

void FileBrowserModel::cancelProbe() {
    probeTask_.cancel();
    probeTimer_.disconnect();
}

// A burst of changes in the shown local folder gives one new listing, a moment later.
void FileBrowserModel::startWatcher(const std::string& folder) {
    if (isSSH_) return;
    stopWatcher();
    try {
        watcher_ = Gio::File::create_for_path(folder)->monitor_directory();
    } catch (const Glib::Error&) {
        return;
    }
    std::weak_ptr<FileBrowserModel> weak = weak_from_this();
    watcher_->signal_changed().connect([weak](const auto&, const auto&, auto) {
        auto model = weak.lock();
        if (!model || model->watcherRefreshScheduled_) return;
        auto owner = model->session();
        if (!owner) return;
        model->watcherRefreshScheduled_ = true;
        model->watcherRefresh_ = owner->startTimer(
            [weak] {
                auto later = weak.lock();
                if (!later) return false;
                later->watcherRefreshScheduled_ = false;
                if (!later->isLoading_ && later->path_) later->load(*later->path_, false);
                return false;
            },
            std::chrono::milliseconds(kWatcherDelayMilliseconds));
    });
}

void FileBrowserModel::stopWatcher() {
    if (watcher_) watcher_->cancel();
    watcher_.reset();
}

FileBrowserModel::~FileBrowserModel() {
    statusClear_.disconnect();
    probeTimer_.disconnect();
    watcherRefresh_.disconnect();
    stopWatcher();
}

std::shared_ptr<TerminalSession> FileBrowserModel::session() const { return session_.lock(); }

template <class T>
void FileBrowserModel::assign(T& slot, T value, Field field) {
    if (slot == value) return;
    slot = std::move(value);
    changed_.emit(field);
}

void FileBrowserModel::setSelection(std::set<std::string> paths) {
    assign(selection_, std::move(paths), Field::selection);
}

void FileBrowserModel::setPendingSelectionName(std::optional<std::string> name) {
    pendingSelectionName_ = std::move(name);
}

void FileBrowserModel::setSearchQuery(std::string query) {
    assign(searchQuery_, std::move(query), Field::searchQuery);
}

// ---- derived values ----

std::optional<FileEntry> FileBrowserModel::selectedEntry() const {
    if (selection_.size() != 1) return std::nullopt;
    const auto& wanted = *selection_.begin();
    const auto& list = searchResults_ ? *searchResults_ : entries_;
    for (const auto& entry : list)
        if (entry.id() == wanted) return entry;
    return std::nullopt;
}

std::string FileBrowserModel::statusPathText() const {
    if (selection_.size() >= 2) return std::to_string(selection_.size()) + " items selected";
    if (auto entry = selectedEntry()) return entry->id();
    return path_.value_or("");
}

std::string FileBrowserModel::cdCommand(const std::string& folder) {
    return "cd " + TypedPathQuoting::quoted(folder) + "\r";
}

std::string FileBrowserModel::transferLabel(const std::vector<std::string>& names) {
    if (names.size() == 1) return names.front();
    return std::to_string(names.size()) + " items";
}

// ---- listing and following the terminal ----

void FileBrowserModel::start() {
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
    listTask_.cancel();
    assign(errorMessage_, std::optional<std::string>(), Field::errorMessage);
    assign(isLoading_, true, Field::isLoading);
    auto owner = session();
    if (!owner) return;
    std::weak_ptr<FileBrowserModel> weak = weak_from_this();
    listTask_ = owner->directoryLister()->listAsync(
        folder,
        [weak, cdInTerminal](DirectoryListing listing) {
            if (auto model = weak.lock())
                model->listingFinished(listing.path, std::move(listing.entries), cdInTerminal);
        },
        [weak](std::exception_ptr error) {
            if (auto model = weak.lock()) model->listingFailed(errorText(error));
        });
}

void FileBrowserModel::listingFinished(const std::string& resolved, std::vector<FileEntry> entries,
                                       bool cdInTerminal) {
    assign(path_, std::optional<std::string>(resolved), Field::path);
    assign(entries_, std::move(entries), Field::entries);
    assign(isLoading_, false, Field::isLoading);
    assign(isConnecting_, false, Field::isConnecting);
    std::set<std::string> kept;
    if (pendingSelectionName_) {
        for (const auto& entry : entries_)
            if (entry.name == *pendingSelectionName_) kept.insert(entry.id());
        pendingSelectionName_.reset();
    } else {
        for (const auto& entry : entries_)
            if (selection_.contains(entry.id())) kept.insert(entry.id());
    }
    setSelection(std::move(kept));
    startWatcher(resolved);
    if (!cdInTerminal) return;
    lastSeenTerminalCwd_ = resolved;
    if (auto owner = session()) owner->terminalView().typeText(cdCommand(resolved));
}

void FileBrowserModel::listingFailed(const std::string& message) {
    assign(isLoading_, false, Field::isLoading);
    assign(errorMessage_, std::optional<std::string>(message), Field::errorMessage);
}

void FileBrowserModel::terminalDirectoryChanged(const std::optional<std::string>& directory) {
    if (!directory || !started_) return;
    if (lastSeenTerminalCwd_ == directory) return;
    lastSeenTerminalCwd_ = directory;
    cancelProbe();
    assign(isConnecting_, false, Field::isConnecting);
    if (path_ == directory) return;
    load(*directory, false);
}

void FileBrowserModel::open(const FileEntry& entry) {
    if (searchResults_) {
        clearSearch();
        pendingSelectionName_ = entry.name;
        load(entry.directoryPath, true);
    } else if (entry.opensAsFolder()) {
        load(entry.id(), true);
    } else {
        insertPathsInTerminal({entry});
    }
}

void FileBrowserModel::insertPathsInTerminal(const std::vector<FileEntry>& entries) {
    if (entries.empty()) return;
    auto owner = session();
    if (!owner) return;
    std::vector<std::string> paths;
    for (const auto& entry : entries) paths.push_back(entry.id());
    owner->terminalView().typeText(TypedPathQuoting::typedText(paths));
    owner->signal_focus_requested().emit();
}

void FileBrowserModel::copyPaths(const std::vector<FileEntry>& entries) {
    if (entries.empty()) return;
    std::string text;
    for (const auto& entry : entries) {
        if (!text.empty()) text += '\n';
        text += entry.id();
    }
    copyRequested_.emit(text);
}

void FileBrowserModel::refresh(bool recalculateSizes) {
    (void)recalculateSizes;
    if (path_) {
        load(*path_, false);
    } else if (!isSSH_) {
        started_ = false;
        start();
    } else {
        cancelProbe();
        assign(isConnecting_, false, Field::isConnecting);
        load("~", false);
    }
}

void FileBrowserModel::directoryChanged(const std::string& folder) {
    if (path_ && *path_ == folder && !isLoading_) load(*path_, false);
}

// ---- status line ----

void FileBrowserModel::setStatus(const std::string& text) {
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
            return false;
        },
        std::chrono::seconds(kStatusClearDelaySeconds));
}

// A text that stays until the next one: no pending clearing may take it away.
void FileBrowserModel::setKeptStatus(std::string text) {
    statusClear_.disconnect();
    assign(statusMessage_, std::optional<std::string>(std::move(text)), Field::statusMessage);
}

void FileBrowserModel::clearSearch() {
    searchTask_.cancel();
    assign(isSearching_, false, Field::isSearching);
    assign(searchQuery_, std::string(), Field::searchQuery);
    assign(searchResults_, std::optional<std::vector<FileEntry>>(), Field::searchResults);
    assign(searchNote_, std::optional<std::string>(), Field::searchNote);
}

void FileBrowserModel::submitSearch() {
    const auto query = trimmed(searchQuery_);
    if (query.empty()) {
        clearSearch();
        return;
    }
    runSearch(query, false);
}

void FileBrowserModel::searchExhaustively() {
    if (const auto query = trimmed(searchQuery_); !query.empty()) runSearch(query, true);
}

bool FileBrowserModel::canSearchExhaustively() const { return false; }

void FileBrowserModel::runSearch(const std::string&, bool) {}

std::string FileBrowserModel::sizeText(const FileEntry& entry) const { return entry.sizeText(); }

std::int64_t FileBrowserModel::sizeSortKey(const FileEntry& entry) const {
    if (entry.kind.isDirectory()) return -1;
    return entry.size.value_or(-1);
}

void FileBrowserModel::stopSearch() {
    searchTask_.cancel();
    assign(isSearching_, false, Field::isSearching);
}

void FileBrowserModel::shutdown() {
    listTask_.cancel();
    cancelProbe();
    transfers_.clear();
    statusClear_.disconnect();
    stopWatcher();
    searchTask_.cancel();
}

// ---- transfers ----

void FileBrowserModel::upload(const std::vector<std::filesystem::path>& files) {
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
    const auto folder = *path_;
    const auto id = nextTransferID_++;
    addTransfer(id, runInBackground<bool>(
                        [files, folder](const CancellationToken& token) {
                            LocalCopy::copyItems(files, folder, token);
                            return true;
                        },
                        [weak, label, id](bool) {
                            if (auto model = weak.lock()) {
                                model->setStatus("Copied " + label);
                                model->uploadEnded(id);
                            }
                        },
                        [weak, id](std::exception_ptr error) {
                            if (auto model = weak.lock()) {
                                model->setKeptStatus("Copy failed: " + errorText(error));
                                model->uploadEnded(id);
                            }
                        }));
}

void FileBrowserModel::uploadRemotely(const std::vector<std::filesystem::path>& files,
                                      std::string label) {
    auto owner = session();
    if (!owner) return;
    const auto& host = *owner->kind().host();
    setKeptStatus("Uploading " + label + "\u2026");
    std::weak_ptr<FileBrowserModel> weak = weak_from_this();
    const auto id = nextTransferID_++;
    addTransfer(id, FileTransfer::uploadAsync(
                        files, host.username(), host.hostname(), host.port(), *path_,
                        ConnectionSharing::sshHelperOptions(owner->muxSocketPath()),
                        [weak, label, id] {
                            if (auto model = weak.lock()) {
                                model->setStatus("Uploaded " + label);
                                model->uploadEnded(id);
                            }
                        },
                        [weak, id](std::exception_ptr error) {
                            if (auto model = weak.lock()) {
                                model->setKeptStatus("Upload failed: " + errorText(error));
                                model->uploadEnded(id);
                            }
                        }));
}

// Transfers run side by side; each reports into the one status line when it ends.
void FileBrowserModel::addTransfer(std::uint64_t id, Task task) {
    transfers_.emplace(id, std::move(task));
    changed_.emit(Field::transfer);
}

void FileBrowserModel::transferEnded(std::uint64_t id) {
    if (auto it = transfers_.find(id); it != transfers_.end()) {
        it->second.detach();
        transfers_.erase(it);
    }
    changed_.emit(Field::transfer);
}

// Every upload ends with a fresh listing of whatever folder is shown by then.
void FileBrowserModel::uploadEnded(std::uint64_t id) {
    transferEnded(id);
    refresh(false);
}

void FileBrowserModel::download(const std::vector<FileEntry>& entries) {
    auto owner = session();
    if (!owner || !isSSH_ || entries.empty()) return;
    const auto downloads = FileDownload::downloadsFolder();
    if (!downloads) return;
    const auto& host = *owner->kind().host();
    std::vector<std::string> names;
    std::vector<std::string> sources;
    for (const auto& entry : entries) {
        names.push_back(entry.name);
        sources.push_back(entry.id());
    }
    const auto label = transferLabel(names);
    setKeptStatus("Downloading " + label + "\u2026");
    std::weak_ptr<FileBrowserModel> weak = weak_from_this();
    const auto id = nextTransferID_++;
    FileDownload::Request request{
        host.username(), host.hostname(),
        host.port(),     ConnectionSharing::sshHelperOptions(owner->muxSocketPath()),
        sources,         *downloads};
    addTransfer(id, FileDownload::runAsync(
                        std::move(request),
                        [weak, label, id](std::vector<std::filesystem::path> written) {
                            if (auto model = weak.lock()) {
                                model->setStatus("Downloaded " + label + " to Downloads");
                                model->transferEnded(id);
                            }
                            FileManagerReveal::showItems(written);
                        },
                        [weak, id](std::exception_ptr error) {
                            if (auto model = weak.lock()) {
                                model->setKeptStatus("Download failed: " + errorText(error));
                                model->transferEnded(id);
                            }
                        }));
}

void FileBrowserModel::cancelTransfers() {
    if (transfers_.empty()) return;
    transfers_.clear();
    setStatus("Transfer cancelled");
    changed_.emit(Field::transfer);
    refresh(false);
}

DraggedFile FileBrowserModel::draggedFile(const FileEntry& entry) const {
    DraggedFile file{entry.name, entry.id(), entry.contentType(), std::nullopt};
    auto owner = session();
    if (owner && isSSH_) {
        const auto& host = *owner->kind().host();
        file.remote = DraggedFile::RemoteEndpoint{
            host.username(), host.hostname(), host.port(),
            ConnectionSharing::sshHelperOptions(owner->muxSocketPath())};
    }
    return file;
}

}  // namespace quorvel
