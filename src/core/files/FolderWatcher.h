#pragma once

#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <sigc++/sigc++.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/ScopedConnection.h"

namespace quorvel {

// Watches one local folder for items added, removed or renamed in it and for changes of
// the folder itself; changes inside a file don't count. A burst of events gives one
// onChange, a fixed delay after its first event. Main thread only; destroying it stops it.
class FolderWatcher {
  public:
    static constexpr std::chrono::milliseconds kReloadDelay{300};

    // Absent when the folder can't be watched.
    static std::unique_ptr<FolderWatcher> start(const std::string& path,
                                                std::function<void()> onChange);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    const std::string& path() const { return path_; }

  private:
    FolderWatcher(std::string path, std::function<void()> onChange);
    void changed(const Glib::RefPtr<Gio::File>& file, Gio::FileMonitor::Event event);

    std::string path_;
    Glib::RefPtr<Gio::File> folder_;
    Glib::RefPtr<Gio::FileMonitor> monitor_;
    std::function<void()> onChange_;
    ScopedConnection monitorConnection_;
    ScopedConnection delay_;
};

}  // namespace quorvel
