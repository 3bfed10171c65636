/*
 * Runs the blocking list on a worker through runInBackground, with a clone owned by the closure so
 * that the worker never depends on this lister living on.
 */
#include "core/files/DirectoryLister.h"

namespace quorvel {

Task DirectoryLister::listAsync(std::string path, OnListing onDone, OnError onError) const {
    std::shared_ptr<const DirectoryLister> lister = clone();
    return runInBackground<DirectoryListing>(
        [lister, path = std::move(path)](const CancellationToken& token) {
            return lister->list(path, token);
        },
        std::move(onDone), std::move(onError));
}

}  // namespace quorvel
