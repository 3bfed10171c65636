#pragma once

#include <sigc++/sigc++.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Lifeline.h"
#include "base/Task.h"
#include "core/files/DirectoryLister.h"
#include "core/files/FileEntry.h"
#include "core/files/FileSearch.h"
#include "core/ssh/HostToolRunner.h"

namespace quorvel {

// The file browser's search: the field's text, the running search, its hits and note,
// and the tool detected for the machine (kept for this object's life). Main thread only;
// the browser model owns one and the panel binds to it.
class HostSearch {
  public:
    // Either may answer null once the tab is gone; nothing runs then.
    using RunnerFactory = std::function<std::unique_ptr<HostToolRunner>()>;
    using ListerFactory = std::function<std::unique_ptr<DirectoryLister>()>;

    HostSearch(RunnerFactory makeRunner, ListerFactory makeLister);
    ~HostSearch();
    HostSearch(const HostSearch&) = delete;
    HostSearch& operator=(const HostSearch&) = delete;

    const std::string& searchQuery() const { return searchQuery_; }
    void setSearchQuery(std::string query);
    // Present while hits are shown instead of the folder (possibly empty).
    const std::optional<std::vector<FileEntry>>& searchResults() const { return searchResults_; }
    const std::optional<std::string>& searchNote() const { return searchNote_; }
    bool isSearching() const { return isSearching_; }
    const std::optional<SearchBackend>& cachedBackend() const { return cachedBackend_; }
    // The "Search Exhaustively" offer: hits shown, nothing running, and an index detected.
    bool canSearchExhaustively() const;

    // Return in the field: searches for the trimmed text, or clears when it is empty.
    void submitSearch();
    // Searches the trimmed text with find, whatever was detected.
    void searchExhaustively();
    void runSearch(const std::string& query, std::optional<SearchBackend> forced);
    void clearSearch();
    // Stops the running search; earlier hits stay on screen.
    void stopSearch();
    // Fills in a hit's details from a listing of its folder (the information panel shows
    // it). The returned task belongs to the caller; a failed listing changes nothing.
    Task loadSearchHitDetails(const FileEntry& hit);

    static std::string makeSearchNote(const std::vector<std::string>& paths, bool truncated,
                                      SearchBackend backend, const std::string& query);

    // Emitted after any change of the values above.
    sigc::signal<void()>& signal_changed() { return changed_; }

  private:
    struct Outcome;
    void finish(Outcome outcome);

    RunnerFactory makeRunner_;
    ListerFactory makeLister_;
    std::string searchQuery_;
    std::optional<std::vector<FileEntry>> searchResults_;
    std::optional<std::string> searchNote_;
    bool isSearching_ = false;
    std::optional<SearchBackend> cachedBackend_;
    Task searchTask_;
    sigc::signal<void()> changed_;
    Lifeline lifeline_;
};

}  // namespace quorvel
