#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileEntry.h"
#include "core/files/SearchBackend.h"
#include "core/ssh/HostToolRunner.h"

namespace quorvel {

// Searches a machine's whole file system by name through a command runner. Stateless; the
// blocking operations are for worker threads.
class FileSearch {
  public:
    struct Result {
        std::vector<std::string> paths;  // at most kMaxHits, in the tool's order
        SearchBackend backend = SearchBackend::find;
        bool truncated = false;
        bool operator==(const Result&) const = default;
    };

    // An index tool printed no path but something arrived on standard error.
    class IndexUnavailable : public std::runtime_error {
      public:
        IndexUnavailable(SearchBackend backend, const std::string& message)
            : std::runtime_error(message), backend_(backend) {}
        SearchBackend backend() const { return backend_; }
        std::string message() const { return what(); }

      private:
        SearchBackend backend_;
    };

    static constexpr std::size_t kMaxHits = 500;
    static constexpr auto kProbeTimeout = std::chrono::seconds(20);
    static constexpr auto kIndexTimeout = std::chrono::seconds(30);
    static constexpr auto kFindTimeout = std::chrono::seconds(180);

    static const std::string& probeScript();
    // The first tool the machine has; find when the probe fails or says nothing usable.
    // Throws only CancelledError.
    static SearchBackend detectBackend(const HostToolRunner& runner,
                                       const CancellationToken& token);
    static std::string command(SearchBackend backend, const std::string& term);
    // Throws ListingError on a time-out, IndexUnavailable as above, and the runner's errors.
    static Result run(const std::string& query, SearchBackend backend, const HostToolRunner& runner,
                      const CancellationToken& token);
    // The hit's outputs as a search-hit entry: parent folder, last component, no details.
    static Result parseOutput(const CommandOutcome& outcome, SearchBackend backend);
    static FileEntry hitEntry(const std::string& path);
    static std::string backendDescription(SearchBackend backend);
};

}  // namespace quorvel
