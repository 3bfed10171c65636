/*
 * Makes the private on-disk folders that hold a drag's copies and removes them once the drag has
 * ended and every read of it has finished, after kKeptAfterDrag, on a worker thread. copyStarted
 * and copyFinished count the reads in progress and collect their folders, dragEnded records the
 * end, and removeWhenDone arms one timer only when all three conditions hold. A read that starts
 * meanwhile disconnects that timer. The timer's action holds a shared_ptr to the object, so
 * instances come only from create.
 */
#include "core/files/DragCopies.h"

#include <glibmm/main.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <system_error>
#include <utility>

#include "base/WorkerPool.h"
#include "core/files/StaleFolders.h"
#include "core/ssh/ConnectionSharing.h"
#include "platform/UserFolders.h"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderPrefix = "drop-";

// The interval is cut to whole seconds: ten minutes gives 600, and anything under one second gives
// 0.
sigc::connection mainLoopTimer(sigc::slot<bool()> action, std::chrono::milliseconds interval) {
    return Glib::signal_timeout().connect_seconds(
        std::move(action),
        static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(interval).count()));
}

}  // namespace

DragCopies::DragCopies(TimerStarter startTimer) : startTimer_(std::move(startTimer)) {
    if (!startTimer_) startTimer_ = mainLoopTimer;
}

std::shared_ptr<DragCopies> DragCopies::create(TimerStarter startTimer) {
    // The constructor is private, so make_shared can't reach it; a shared_ptr owner is required
    // for shared_from_this in removeWhenDone.
    return std::shared_ptr<DragCopies>(new DragCopies(std::move(startTimer)));
}

std::optional<fs::path> DragCopies::root() {
    const auto cache = UserFolders::cacheHome();
    std::error_code ignored;
    fs::create_directories(cache, ignored);
    // Private like the folder inside it: the runtime folder's fallback checks for that.
    const auto parent = cache / "Quorvel";
    ::mkdir(parent.c_str(), 0700);
    if (auto folder = ConnectionSharing::checkedSocketDirectory((parent / "Drag Copies").string()))
        return fs::path(*folder);
    return std::nullopt;
}

std::optional<fs::path> DragCopies::makeFolder() {
    const auto base = root();
    if (!base) return std::nullopt;
    std::string pattern = (*base / (std::string(kFolderPrefix) + "XXXXXX")).string();
    // mkdtemp fills in the six X's in place and creates the folder with mode 0700, so pattern is
    // the new path on success.
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    return fs::path(pattern);
}

void DragCopies::copyStarted() {
    ++copying_;
    removal_.disconnect();
}

void DragCopies::copyFinished(std::optional<fs::path> folder) {
    // An unmatched finish must not drive the count below zero, which would let removal start while
    // a read runs.
    if (copying_ > 0) --copying_;
    if (folder) folders_.push_back(std::move(*folder));
    removeWhenDone();
}

void DragCopies::dragEnded() {
    if (dragEnded_) return;
    dragEnded_ = true;
    removeWhenDone();
}

void DragCopies::removeWhenDone() {
    if (!dragEnded_ || copying_ > 0 || folders_.empty()) return;
    removal_.disconnect();
    removal_ = startTimer_(
        [self = shared_from_this()] {
            // A large folder takes a while to remove: not on the main thread.
            WorkerPool::current().post([folders = std::exchange(self->folders_, {})] {
                for (const auto& folder : folders) {
                    std::error_code ignored;
                    fs::remove_all(folder, ignored);
                }
            });
            // False makes the timeout fire once.
            return false;
        },
        kKeptAfterDrag);
}

void DragCopies::removeLeftoversInBackground() {
    // Only folders last written before this point go; one from a run that ended within the keeping
    // time survives.
    const auto madeBefore = fs::file_time_type::clock::now() - kKeptAfterDrag;
    WorkerPool::current().post([madeBefore] {
        if (const auto folder = root()) removeStaleFolders(*folder, kFolderPrefix, madeBefore);
    });
}

}  // namespace quorvel
