#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/ScopedConnection.h"
#include "base/Task.h"
#include "core/files/BrowserTerminalCd.h"
#include "core/files/ConnectionProbe.h"
#include "core/files/DirectoryLister.h"
#include "core/files/DirectorySizes.h"
#include "core/files/ExternalEdits.h"
#include "core/files/FileEntry.h"
#include "core/files/FilePreviewer.h"
#include "core/files/FileSorting.h"
#include "core/files/FileTable.h"
#include "core/files/FolderWatcher.h"
#include "core/files/HostSearch.h"
#include "core/files/RemoteEndpoint.h"
#include "core/files/UploadsInFlight.h"

namespace quorvel {

class TerminalSession;

// What a dragged row hands to the drag-out writer: enough to fetch the file later, also
// after the browser moved on.
struct DraggedFile {
    std::string name;
    std::string path;
    std::string contentType;
    bool isFolder = false;
    std::optional<RemoteEndpoint> remote;
};

// The file browser of one terminal tab: the folder shown, its entries, the selection, what
// runs and what the status line says. It follows the shell's directory, and the shell
// follows the folders the user opens in it. Main thread only. The session owns it; the
// model holds the session weakly.
class FileBrowserModel : public std::enable_shared_from_this<FileBrowserModel> {
  public:
    enum class Field {
        path,
        entries,
        isLoading,
        isConnecting,
        errorMessage,
        statusMessage,
        selection,
        transfer,
        // Anything of the search: query, hits, note, running.
        search,
    };

    static constexpr int kStatusClearDelaySeconds = 4;
    // Folder sizes wait this long after a listing is shown: a tab only passed through, as in
    // a burst of new tabs, measures nothing, and du does not compete with a shell's start.
    static constexpr std::chrono::milliseconds kSizesStartDelay{400};

    // folderSizes is shared by every tab's browser and must outlive this one.
    static std::shared_ptr<FileBrowserModel> create(const std::shared_ptr<TerminalSession>& session,
                                                    FolderSizeCache& folderSizes);
    ~FileBrowserModel();
    FileBrowserModel(const FileBrowserModel&) = delete;
    FileBrowserModel& operator=(const FileBrowserModel&) = delete;

    // Observed state.
    const std::optional<std::string>& path() const { return path_; }
    const std::vector<FileEntry>& entries() const { return listing_->entries(); }
    // The same entries as the table shares them.
    const std::shared_ptr<const FileListing>& listing() const { return listing_; }
    bool isLoading() const { return isLoading_; }
    bool isConnecting() const { return isConnecting_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const std::optional<std::string>& statusMessage() const { return statusMessage_; }
    const std::set<std::string>& selection() const { return selection_; }
    void setSelection(std::set<std::string> paths);
    const std::optional<std::string>& pendingSelectionName() const { return pendingSelectionName_; }
    void setPendingSelectionName(std::optional<std::string> name);
    bool started() const { return started_; }
    bool isSSH() const { return isSSH_; }
    // The Size column's text and sort key of an entry; folders by their measured size.
    std::string sizeText(const FileEntry& entry) const;
    std::int64_t sizeSortKey(const FileEntry& entry) const;
    // A transfer runs whose progress the panel shows and that the user may cancel.
    bool transferRunning() const { return !transfers_.empty() || !uploads_->empty(); }
    // The uploads a closing tab stops (for tests that set how long their removal may take).
    UploadsInFlight& uploads() { return *uploads_; }

    const std::string& searchQuery() const { return search_->searchQuery(); }
    void setSearchQuery(std::string query) { search_->setSearchQuery(std::move(query)); }
    const std::optional<std::vector<FileEntry>>& searchResults() const {
        return search_->searchResults();
    }
    const std::optional<std::string>& searchNote() const { return search_->searchNote(); }
    bool isSearching() const { return search_->isSearching(); }
    HostSearch& search() { return *search_; }
    DirectorySizes& directorySizes() { return *sizes_; }

    // The one entry selected, looked up among the hits while they are shown.
    std::optional<FileEntry> selectedEntry() const;
    // The path line: the selection's count or path, else the shown folder.
    std::string statusPathText() const;

    // Whether a panel shows the model. A model that is not shown lists nothing and measures
    // nothing; shown again, it catches up with what changed meanwhile.
    bool shown() const { return shown_; }
    void setShown(bool shown);
    // How far a listing may go; tests set tight bounds.
    void setListingBounds(ListingBounds bounds) { listingBounds_ = bounds; }
    // The folder changed while the tab was out of sight; it is listed again when shown.
    bool changedWhileHidden() const { return changedWhileHidden_; }

    // The file table's order for this tab, kept while the panel shows another tab.
    const std::vector<FileSortDescriptor>& tableSort() const { return tableSort_; }
    void setTableSort(std::vector<FileSortDescriptor> sort) { tableSort_ = std::move(sort); }

    // Navigation and the terminal.
    void start();
    void load(const std::string& folder, bool cdInTerminal);
    void terminalDirectoryChanged(const std::optional<std::string>& directory);
    void open(const FileEntry& entry);
    void insertPathsInTerminal(const std::vector<FileEntry>& entries);
    void copyPaths(const std::vector<FileEntry>& entries);
    void refresh(bool recalculateSizes);
    // Work that wrote into folder asks for a new listing, only when it is the one shown or on
    // its way; a folder named relative to the home folder ("" or "~…") may be either.
    void directoryChanged(const std::string& folder);
    void setStatus(const std::string& text);
    // Stops everything; settled runs once the last saves of outside edits reached the host or
    // were kept (see ExternalEdits::shutdown) and what the stopped uploads staged on the host
    // was removed (see UploadsInFlight::close). The connection must last till then.
    void shutdown(std::function<void()> settled = {});

    // Search.
    void clearSearch() { search_->clearSearch(); }
    void submitSearch() { search_->submitSearch(); }
    void searchExhaustively() { search_->searchExhaustively(); }
    void stopSearch() { search_->stopSearch(); }
    bool canSearchExhaustively() const { return search_->canSearchExhaustively(); }

    // Preview and editing.
    void preview(const FileEntry& entry, FilePreviewer::OnReady onReady);
    // Runs nano on the file in the terminal where the shell waits at an empty prompt. Where a
    // command runs or the line holds text, types nothing and says so in the status; where the
    // shell marks no prompts, leaves the command on the line for the user, without Return.
    void editInTerminal(const FileEntry& entry);
    // Opens the file in the desktop's editor; a remote copy goes back on every save.
    void editOutside(const FileEntry& entry);

    // Transfers.
    void upload(const std::vector<std::filesystem::path>& files);
    void download(const std::vector<FileEntry>& entries);
    // Stops every running transfer; what the copies wrote so far stays.
    void cancelTransfers();
    DraggedFile draggedFile(const FileEntry& entry) const;
    // False, with the reason in the status, when the host's tools could not name one of the
    // entries (FileEntry::nameUncertain): no action may reach another item in its place.
    bool namesKnown(const std::vector<FileEntry>& entries);

    // nano on file for the shell that reads it, without Return; absent where that shell can't
    // be given the name as typed.
    static std::optional<std::string> editCommand(const std::string& file,
                                                  TypedPathQuoting::Reader reader);
    // What the status says when the shell can't be given a name as typed.
    static std::string untypableText();
    // What the status says when Edit typed nothing.
    static std::string editRefusedText();
    // "name" for one item, "N items" for more.
    static std::string transferLabel(const std::vector<std::string>& names);

    sigc::signal<void(Field)>& signal_changed() { return changed_; }
    // A folder size was measured, or forgotten.
    sigc::signal<void()>& signal_sizes_changed() { return sizes_->signal_sizes_changed(); }
    // copyPaths' text for the clipboard, which the toolkit layer owns.
    sigc::signal<void(std::string)>& signal_copy_requested() { return copyRequested_; }

  private:
    FileBrowserModel(const std::shared_ptr<TerminalSession>& session, FolderSizeCache& folderSizes);
    std::shared_ptr<TerminalSession> session() const;
    std::optional<RemoteEndpoint> endpoint() const;
    void reportStatus(const std::string& text, bool transient);
    template <class T>
    void assign(T& slot, T value, Field field);
    void listingFinished(const std::string& resolved, std::shared_ptr<const FileListing> listing,
                         bool cdInTerminal);
    void listingStoppedAtBound();
    void listingFailed(const std::string& message);
    void probeConnection();
    void probeEnded();
    void connectionFailed(const TerminalSession& owner);
    void sessionEndedOrRestarted();
    void startWatcher(const std::string& folder);
    void setKeptStatus(std::string text);
    void uploadLocally(const std::vector<std::filesystem::path>& files, std::string label);
    void uploadRemotely(const std::vector<std::filesystem::path>& files, std::string label);
    void addTransfer(std::uint64_t id, Task task);
    void transferEnded(std::uint64_t id);
    void uploadEnded(UploadsInFlight::Id id);

    std::weak_ptr<TerminalSession> session_;
    bool isSSH_;
    std::optional<std::string> path_;
    std::shared_ptr<const FileListing> listing_ = std::make_shared<const FileListing>();
    bool isLoading_ = false;
    bool isConnecting_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> statusMessage_;
    std::set<std::string> selection_;
    Task listTask_;
    // What the running listing was asked for.
    struct Loading {
        std::string folder;
        bool cdInTerminal = false;
    };
    std::optional<Loading> loading_;
    // A listing stopped because the panel was hidden; it runs again when shown.
    std::optional<Loading> interruptedLoading_;
    // The listing whose error is shown; Retry, and the shell reporting its folder again, run
    // it once more.
    std::optional<Loading> failedLoading_;
    // The folder changed while its listing ran, which may have read it before: it is listed
    // once more when that listing is in.
    bool relistAfter_ = false;
    ListingBounds listingBounds_;
    std::unique_ptr<ConnectionProbe> probe_;
    std::unique_ptr<FolderWatcher> watcher_;
    // Downloads; the uploads are in uploads_.
    std::map<std::uint64_t, Task> transfers_;
    std::shared_ptr<UploadsInFlight> uploads_;
    std::uint64_t nextTransferID_ = 0;
    ScopedConnection statusClear_;
    std::optional<std::string> lastSeenTerminalCwd_;
    BrowserTerminalCd terminalCd_{
        [this](const std::string& folder) { lastSeenTerminalCwd_ = folder; },
        [this](BrowserTerminalCd::Outcome outcome) {
            setStatus(BrowserTerminalCd::statusText(outcome));
        }};
    bool started_ = false;
    bool shown_ = false;
    // The watched folder changed while the model was not shown.
    bool changedWhileHidden_ = false;
    std::vector<FileSortDescriptor> tableSort_{FileSorting::firstClick(FileSorting::kNameKey)};
    std::optional<std::string> pendingSelectionName_;
    std::unique_ptr<DirectorySizes> sizes_;
    std::unique_ptr<HostSearch> search_;
    std::unique_ptr<FilePreviewer> previewer_;
    // Shared so that a closing tab's last saves travel on after the browser is gone.
    std::shared_ptr<ExternalEdits> edits_;
    ScopedConnection searchChanged_;
    ScopedConnection sessionEnded_;

    sigc::signal<void(Field)> changed_;
    sigc::signal<void(std::string)> copyRequested_;
};

}  // namespace quorvel
