#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "core/files/FileEntry.h"
#include "core/ssh/ListingError.h"

namespace quorvel {

// One folder as a lister saw it: its resolved absolute path and its items, unsorted.
struct DirectoryListing {
    std::string path;
    std::vector<FileEntry> entries;
    // The listing ended at its bound: entries holds the first of a longer one.
    bool stoppedAtBound = false;
};

// How far one listing of a host may go: a host whose ls never ends, or never answers, must
// cost neither memory nor a wait without end.
struct ListingBounds {
    std::size_t maxEntries = 100'000;
    std::chrono::milliseconds timeLimit = std::chrono::seconds(60);
};

// Turns a path into the folder's listing, on this computer or on a host. Listers are
// immutable values usable from any thread.
class DirectoryLister {
  public:
    using OnListing = std::function<void(DirectoryListing)>;
    using OnError = std::function<void(std::exception_ptr)>;

    virtual ~DirectoryLister() = default;
    virtual std::unique_ptr<DirectoryLister> clone() const = 0;

    // Blocking, for worker threads. Throws ListingError with the text to show, and passes
    // other errors (CancelledError, a file-system error) on unchanged.
    virtual DirectoryListing list(const std::string& path,
                                  const CancellationToken& token) const = 0;

    // The same on a worker thread; exactly one callback runs, on the main thread, unless the
    // task is cancelled or destroyed first.
    Task listAsync(std::string path, OnListing onDone, OnError onError) const;
};

}  // namespace quorvel
