#pragma once

#include <sigc++/connection.h>
#include <sigc++/functors/slot.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/ScopedConnection.h"

namespace quorvel {

// The copies of host files that one drag out of the file table hands to another program.
// They are made on disk, in a private folder of the cache folder, because a dragged folder
// can be far larger than the RAM-backed runtime folder should hold. The drop target says
// the drop is done once it has read the file list, yet may copy from them afterwards (GNOME
// Files does so in the background), so a drag's copies go only a generous while after the
// drag has ended and its last copy is complete; a file still open then reads on regardless.
// Copies a run could not remove before it ended go at a later start.
// Main thread, except where said.
class DragCopies : public std::enable_shared_from_this<DragCopies> {
  public:
    // Starts a main-loop timer whose action runs once the interval has passed.
    using TimerStarter =
        std::function<sigc::connection(sigc::slot<bool()> action, std::chrono::milliseconds)>;

    static constexpr std::chrono::minutes kKeptAfterDrag{10};

    // GLib's timeout unless replaced (tests fire it by hand).
    static std::shared_ptr<DragCopies> create(TimerStarter startTimer = {});

    // "Drag Copies" in Quorvel's cache folder, made when missing; none unless it is a folder
    // (not a link) of this user's with mode 0700. Any thread.
    static std::optional<std::filesystem::path> root();
    // A new empty folder (mode 0700) in root for the copies of one read of a drag. Any thread.
    static std::optional<std::filesystem::path> makeFolder();

    // A drop target started reading the drag: nothing goes while copies are being made.
    void copyStarted();
    // That read is over; folder holds its copies, or is none when it failed (and removed
    // what it made).
    void copyFinished(std::optional<std::filesystem::path> folder);
    // The drag is over, dropped or not. Again later, it changes nothing.
    void dragEnded();

    // Removes the copies earlier runs left in root, on a worker thread; called once at start.
    // Only copies older than the keeping time go, so that one a receiver may still be reading
    // survives a quick restart.
    static void removeLeftoversInBackground();

  private:
    explicit DragCopies(TimerStarter startTimer);
    void removeWhenDone();

    TimerStarter startTimer_;
    std::vector<std::filesystem::path> folders_;
    int copying_ = 0;
    bool dragEnded_ = false;
    ScopedConnection removal_;
};

}  // namespace quorvel
