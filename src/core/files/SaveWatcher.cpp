#include "core/files/SaveWatcher.h"

#include <giomm/init.h>
#include <sys/stat.h>

namespace quorvel {

SaveWatcher::SaveWatcher(std::filesystem::path file, std::function<void()> onChange)
    : file_(std::move(file)), onChange_(std::move(onChange)) {}

SaveWatcher::~SaveWatcher() { stop(); }

std::unique_ptr<SaveWatcher> SaveWatcher::create(const std::filesystem::path& file,
                                                 std::function<void()> onChange) {
    struct stat folder {};
    if (::stat(file.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return nullptr;
    Gio::init();
    std::unique_ptr<SaveWatcher> watcher(new SaveWatcher(file, std::move(onChange)));
    try {
        // Without WATCH_MOVES a rename over the file arrives as a plain change of the path.
        watcher->monitor_ =
            Gio::File::create_for_path(file.string())->monitor_file(Gio::FileMonitorFlags::NONE);
    } catch (const Glib::Error&) {
        return nullptr;
    }
    if (!watcher->monitor_) return nullptr;
    // Every change is reported at once; the owner waits for the quiet moment.
    watcher->monitor_->set_rate_limit(0);
    watcher->connection_ = watcher->monitor_->signal_changed().connect(
        [raw = watcher.get()](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&,
                              Gio::FileMonitor::Event) {
            auto notify = raw->onChange_;
            if (notify) notify();
        });
    return watcher;
}

void SaveWatcher::stop() {
    connection_.disconnect();
    if (monitor_) monitor_->cancel();
    monitor_.reset();
}

}  // namespace quorvel
