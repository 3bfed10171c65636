/*
 * submitSearch and searchExhaustively trim the query for runSearch, which cancels the earlier task
 * and searches on a worker with a forced, cached or detected backend; finish takes the Outcome on
 * the main thread, keeps the detection, turns paths into hits and writes the note.
 * loadSearchHitDetails later swaps one hit for its listed entry. Each change emits changed_.
 */
#include "core/files/HostSearch.h"

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

// What the worker hands back: the detection to keep, whether the index failed (so find
// ran instead), and the hits or the failure text.
struct HostSearch::Outcome {
    // Set only when this run detected the backend itself.
    std::optional<SearchBackend> detected;
    bool indexFailed = false;
    std::optional<FileSearch::Result> result;
    std::string failure;
    std::string query;
};

HostSearch::HostSearch(RunnerFactory makeRunner, ListerFactory makeLister)
    : makeRunner_(std::move(makeRunner)), makeLister_(std::move(makeLister)) {}

HostSearch::~HostSearch() = default;

void HostSearch::setSearchQuery(std::string query) {
    if (query == searchQuery_) return;
    searchQuery_ = std::move(query);
    changed_.emit();
}

bool HostSearch::canSearchExhaustively() const {
    return searchResults_ && !isSearching_ && cachedBackend_ &&
           *cachedBackend_ != SearchBackend::find;
}

void HostSearch::submitSearch() {
    const auto query = std::string(trimmedText(searchQuery_, Utf8Text::isWhiteSpace));
    if (query.empty())
        clearSearch();
    else
        runSearch(query, std::nullopt);
}

void HostSearch::searchExhaustively() {
    const auto query = std::string(trimmedText(searchQuery_, Utf8Text::isWhiteSpace));
    if (!query.empty()) runSearch(query, SearchBackend::find);
}

void HostSearch::runSearch(const std::string& query, std::optional<SearchBackend> forced) {
    // The runner is shared with the worker so that it outlives this call; a null one returns
    // before the running search is touched.
    std::shared_ptr<const HostToolRunner> runner = makeRunner_();
    if (!runner) return;  // the tab is gone
    searchTask_.cancel();
    isSearching_ = true;
    searchNote_.reset();
    changed_.emit();
    // Read here on the main thread; the worker only sees this copy.
    const auto cached = cachedBackend_;
    searchTask_ = runInBackground<Outcome>(
        [runner, query, forced, cached](const CancellationToken& token) {
            Outcome outcome;
            outcome.query = query;
            // Forced beats cached; with neither, find stands in until detection below replaces it,
            // and finish keeps that detection so later searches skip it.
            auto backend = forced ? *forced : cached ? *cached : SearchBackend::find;
            if (!forced && !cached) {
                backend = FileSearch::detectBackend(*runner, token);
                outcome.detected = backend;
            }
            try {
                try {
                    outcome.result = FileSearch::run(query, backend, *runner, token);
                } catch (const FileSearch::IndexUnavailable&) {
                    // An index that can't be used falls back to find in the same run.
                    outcome.indexFailed = true;
                    outcome.result = FileSearch::run(query, SearchBackend::find, *runner, token);
                }
            } catch (const CancelledError&) {
                // Cancellation passes through instead of becoming a "Search failed" note.
                throw;
            } catch (const std::exception& error) {
                outcome.failure = error.what();
            }
            return outcome;
        },
        [this](Outcome outcome) { finish(std::move(outcome)); });
}

void HostSearch::finish(Outcome outcome) {
    searchTask_.release();
    // Order matters: when a freshly detected index failed in this same run, the next line
    // overwrites it with find.
    if (outcome.detected) cachedBackend_ = outcome.detected;
    if (outcome.indexFailed) cachedBackend_ = SearchBackend::find;
    if (outcome.result) {
        std::vector<FileEntry> hits;
        hits.reserve(outcome.result->paths.size());
        for (const auto& path : outcome.result->paths) hits.push_back(FileSearch::hitEntry(path));
        searchResults_ = std::move(hits);
        // The note names the query the run used, which the field may no longer show.
        searchNote_ = makeSearchNote(outcome.result->paths, outcome.result->truncated,
                                     outcome.result->backend, outcome.query);
    } else {
        // An empty but present list keeps the results view, with the failure note, instead of the
        // folder.
        searchResults_ = std::vector<FileEntry>();
        searchNote_ = compose(_("Search failed: %1"), {outcome.failure});
    }
    isSearching_ = false;
    changed_.emit();
}

void HostSearch::clearSearch() {
    searchTask_.cancel();
    isSearching_ = false;
    searchQuery_.clear();
    searchResults_.reset();
    searchNote_.reset();
    changed_.emit();
}

void HostSearch::stopSearch() {
    searchTask_.cancel();
    isSearching_ = false;
    if (!searchResults_) searchNote_.reset();
    changed_.emit();
}

Task HostSearch::loadSearchHitDetails(const FileEntry& hit) {
    // A hit that already has permissions has its details; outside the results view, or with no
    // lister, an empty Task is returned.
    if (!searchResults_ || !hit.permissions.empty()) return {};
    const auto lister = makeLister_();
    if (!lister) return {};
    return lister->listAsync(
        hit.directoryPath, lifeline_.guard([this, hit](DirectoryListing listing) {
            const auto listed =
                std::find_if(listing.entries.begin(), listing.entries.end(),
                             [&](const FileEntry& e) { return e.name == hit.name; });
            // A newer search may have replaced the results since the listing started, so the hit
            // is found again by id, and nothing changes when it is gone.
            if (listed == listing.entries.end() || !searchResults_ || searchResults_->empty())
                return;
            const auto id = hit.id();
            for (auto& result : *searchResults_) {
                if (result.id() != id) continue;
                result = *listed;
                // The hit's folder path is kept on the entry that replaces it.
                result.directoryPath = hit.directoryPath;
                changed_.emit();
                return;
            }
        }),
        [](std::exception_ptr) {});
}

std::string HostSearch::makeSearchNote(const std::vector<std::string>& paths, bool truncated,
                                       SearchBackend backend, const std::string& query) {
    const auto via = FileSearch::backendDescription(backend);
    // Example: 3 paths, not truncated, give "3 matches for “x” — " and the backend description; a
    // truncated list names only the first kMaxHits.
    if (truncated)
        return compose(_("First %1 matches for \u201C%2\u201D \u2014 %3"),
                       {std::to_string(FileSearch::kMaxHits), query, via});
    if (paths.empty()) return compose(_("No matches for \u201C%1\u201D \u2014 %2"), {query, via});
    return compose(ngettext("%1 match for \u201C%2\u201D \u2014 %3",
                            "%1 matches for \u201C%2\u201D \u2014 %3", paths.size()),
                   {std::to_string(paths.size()), query, via});
}

}  // namespace quorvel
