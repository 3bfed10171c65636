#pragma once

#include <giomm/filemonitor.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/files/FileEntry.h"
#include "core/util/Task.h"

namespace quorvel {

class TerminalSession;

// What a dragged row hands to the drag-out writer: enough to fetch the file later, also
// after the browser moved on.
struct DraggedFile {
    struct RemoteEndpoint {
        std::optional<std::string> user;
        std::string host;
        std::int64_t port = 22;
        std::vector<std::string> extraSSHArguments;
    };
    std::string name;
    std::string path;
    std::string contentType;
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
        searchQuery,
        searchResults,
        searchNote,
        isSearching,
        cachedBackend,
    };

    static constexpr int kStatusClearDelaySeconds = 4;
    static constexpr int kProbeWaitWithoutSocketSeconds = 2;
    static constexpr int kProbePauseSeconds = 1;
    static constexpr int kMostConnectionChecks = 120;
    static constexpr int kWatcherDelayMilliseconds = 300;

    static std::shared_ptr<FileBrowserModel> create(
        const std::shared_ptr<TerminalSession>& session);
    ~FileBrowserModel();
    FileBrowserModel(const FileBrowserModel&) = delete;
    FileBrowserModel& operator=(const FileBrowserModel&) = delete;

    // Observed state.
    const std::optional<std::string>& path() const { return path_; }
    const std::vector<FileEntry>& entries() const { return entries_; }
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
    bool transferRunning() const { return !transfers_.empty(); }

    const std::string& searchQuery() const { return searchQuery_; }
    void setSearchQuery(std::string query);
    const std::optional<std::vector<FileEntry>>& searchResults() const { return searchResults_; }
    const std::optional<std::string>& searchNote() const { return searchNote_; }
    bool isSearching() const { return isSearching_; }

    // The one entry selected, looked up among the hits while they are shown.
    std::optional<FileEntry> selectedEntry() const;
    // The path line: the selection's count or path, else the shown folder.
    std::string statusPathText() const;

    // Navigation and the terminal.
    void start();
    void load(const std::string& folder, bool cdInTerminal);
    void terminalDirectoryChanged(const std::optional<std::string>& directory);
    void open(const FileEntry& entry);
    void insertPathsInTerminal(const std::vector<FileEntry>& entries);
    void copyPaths(const std::vector<FileEntry>& entries);
    void refresh(bool recalculateSizes);
    // Work that wrote into folder asks for a new listing, only when it is the one shown.
    void directoryChanged(const std::string& folder);
    void setStatus(const std::string& text);
    void shutdown();

    // Search.
    void clearSearch();
    void submitSearch();
    void searchExhaustively();
    void stopSearch();
    // A result list is shown, no search runs and the host's tool is an index.
    bool canSearchExhaustively() const;

    // Transfers.
    void upload(const std::vector<std::filesystem::path>& files);
    void download(const std::vector<FileEntry>& entries);
    // Stops every running transfer; what the copies wrote so far stays.
    void cancelTransfers();
    DraggedFile draggedFile(const FileEntry& entry) const;

    // The typed text of a cd into folder, Return included.
    static std::string cdCommand(const std::string& folder);
    // "name" for one item, "N items" for more.
    static std::string transferLabel(const std::vector<std::string>& names);

    sigc::signal<void(Field)>& signal_changed() { return changed_; }
    // A folder size was measured, or forgotten.
    sigc::signal<void()>& signal_sizes_changed() { return sizesChanged_; }
    // copyPaths' text for the clipboard, which the toolkit layer owns.
    sigc::signal<void(std::string)>& signal_copy_requested() { return copyRequested_; }

  private:
    explicit FileBrowserModel(const std::shared_ptr<TerminalSession>& session);
    std::shared_ptr<TerminalSession> session() const;
    template <class T>
    void assign(T& slot, T value, Field field);
    void listingFinished(const std::string& resolved, std::vector<FileEntry> entries,
                         bool cdInTerminal);
    void listingFailed(const std::string& message);
    void runSearch(const std::string& query, bool exhaustive);
    void probeConnection();
    void checkConnection(int failures);
    void probeEnded();
    void cancelProbe();
    void startWatcher(const std::string& folder);
    void stopWatcher();
    void setKeptStatus(std::string text);
    void uploadLocally(const std::vector<std::filesystem::path>& files, std::string label);
    void uploadRemotely(const std::vector<std::filesystem::path>& files, std::string label);
    void addTransfer(std::uint64_t id, Task task);
    void transferEnded(std::uint64_t id);
    void uploadEnded(std::uint64_t id);

    std::weak_ptr<TerminalSession> session_;
    bool isSSH_;
    std::optional<std::string> path_;
    std::vector<FileEntry> entries_;
    bool isLoading_ = false;
    bool isConnecting_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> statusMessage_;
    std::set<std::string> selection_;
    Task listTask_;
    Task probeTask_;
    sigc::connection probeTimer_;
    Glib::RefPtr<Gio::FileMonitor> watcher_;
    bool watcherRefreshScheduled_ = false;
    sigc::connection watcherRefresh_;
    std::map<std::uint64_t, Task> transfers_;
    std::uint64_t nextTransferID_ = 0;
    sigc::connection statusClear_;
    std::optional<std::string> lastSeenTerminalCwd_;
    bool started_ = false;
    std::optional<std::string> pendingSelectionName_;
    std::string searchQuery_;
    std::optional<std::vector<FileEntry>> searchResults_;
    std::optional<std::string> searchNote_;
    bool isSearching_ = false;
    Task searchTask_;

    sigc::signal<void(Field)> changed_;
    sigc::signal<void()> sizesChanged_;
    sigc::signal<void(std::string)> copyRequested_;
};

}  // namespace quorvel
