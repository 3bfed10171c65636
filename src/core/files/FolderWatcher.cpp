/*
 * start builds a GIO directory monitor and routes its changed signal to changed, which drops
 * events that don't alter the listing and arms a one-shot timeout; when the timeout fires,
 * onChange runs. The destructor cancels the monitor.
 */
#include "core/files/FolderWatcher.h"

#include <giomm/init.h>
#include <glibmm/main.h>

namespace quorvel {

FolderWatcher::FolderWatcher(std::string path, std::function<void()> onChange)
    : path_(std::move(path)), onChange_(std::move(onChange)) {}

FolderWatcher::~FolderWatcher() {
    if (monitor_) monitor_->cancel();
}

std::unique_ptr<FolderWatcher> FolderWatcher::start(const std::string& path,
                                                    std::function<void()> onChange) {
    // The constructor is private, so make_unique can't reach it.
    std::unique_ptr<FolderWatcher> watcher(new FolderWatcher(path, std::move(onChange)));
    Gio::init();  // wrapping the monitor needs giomm's types, even without a toolkit
    try {
        watcher->folder_ = Gio::File::create_for_path(path);
        watcher->monitor_ = watcher->folder_->monitor_directory(Gio::FileMonitorFlags::WATCH_MOVES);
    } catch (const Glib::Error&) {
        // A path that GIO can't open or monitor gives no watcher instead of an error.
        return nullptr;
    }
    if (!watcher->monitor_) return nullptr;
    watcher->monitorConnection_ = watcher->monitor_->signal_changed().connect(
        [raw = watcher.get()](const Glib::RefPtr<Gio::File>& file, const Glib::RefPtr<Gio::File>&,
                              Gio::FileMonitor::Event event) { raw->changed(file, event); });
    return watcher;
}

void FolderWatcher::changed(const Glib::RefPtr<Gio::File>& file, Gio::FileMonitor::Event event) {
    using Event = Gio::FileMonitor::Event;
    const bool itself = file && file->equal(folder_);
    switch (event) {
        case Event::CREATED:
        case Event::DELETED:
        case Event::MOVED_IN:
        case Event::MOVED_OUT:
        case Event::RENAMED:
        case Event::MOVED:
            break;
        case Event::ATTRIBUTE_CHANGED:
            // Attribute changes of items inside count like content changes; only the folder's own,
            // such as its permissions, cause a reload.
            if (!itself) return;
            break;
        default:
            return;  // a file's contents changed, or the monitor's own bookkeeping
    }
    // While a timeout is pending, later events are absorbed: 40 creations within 300 ms give one
    // onChange, 300 ms after the first.
    if (delay_.connected()) return;
    delay_ = Glib::signal_timeout().connect(
        [this] {
            // The callback may replace this watcher; nothing here runs after it.
            auto notify = onChange_;
            if (notify) notify();
            // Returning false makes the timeout fire only once.
            return false;
        },
        static_cast<unsigned>(kReloadDelay.count()));
}

}  // namespace quorvel
