#pragma once

#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <sigc++/sigc++.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "base/ScopedConnection.h"

namespace quorvel {

// Notices saves of one local file, in place or atomic (a new file renamed over it): the
// monitor follows the path, not the file first opened there. Calls onChange on the main
// thread for each change of the file or of what its path names. Main thread only.
class SaveWatcher {
  public:
    // Absent when the file's folder can't be watched (it does not exist, for one).
    static std::unique_ptr<SaveWatcher> create(const std::filesystem::path& file,
                                               std::function<void()> onChange);
    ~SaveWatcher();
    SaveWatcher(const SaveWatcher&) = delete;
    SaveWatcher& operator=(const SaveWatcher&) = delete;

    // Ends all reporting; also done when the watcher is destroyed.
    void stop();
    bool isWatching() const { return static_cast<bool>(monitor_); }

  private:
    SaveWatcher(std::filesystem::path file, std::function<void()> onChange);

    std::filesystem::path file_;
    std::function<void()> onChange_;
    Glib::RefPtr<Gio::FileMonitor> monitor_;
    ScopedConnection connection_;
};

}  // namespace quorvel
