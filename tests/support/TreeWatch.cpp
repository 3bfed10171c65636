/*
 * Watches a folder tree with inotify, adding a watch for each subfolder at the start and for each
 * new one found while draining events. Waits sleep on the inotify descriptor and on an eventfd
 * written by wake(): waitUntil polls both itself, while runMainLoopUntil attaches them to GLib's
 * default main context.
 */
#include "support/TreeWatch.h"

#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace quorvel::test {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kChanges = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE | IN_ATTRIB | IN_DELETE_SELF;

}  // namespace

TreeWatch::TreeWatch(const fs::path& root)
    : events_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      wakeUp_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (events_ < 0 || wakeUp_ < 0) throw std::runtime_error("no inotify or eventfd");
    watch(root);
}

TreeWatch::~TreeWatch() {
    ::close(events_);
    ::close(wakeUp_);
}

void TreeWatch::watch(const fs::path& folder) {
    const int id = ::inotify_add_watch(events_, folder.c_str(), kChanges | IN_ONLYDIR);
    if (id < 0) return;  // gone again meanwhile
    folders_[id] = folder;
    std::error_code error;
    // Listing errors are ignored, and symlinked folders are not followed, so a link loop cannot
    // recurse forever.
    for (const auto& item : fs::directory_iterator(folder, error))
        if (item.is_directory(error) && !item.is_symlink(error)) watch(item.path());
}

void TreeWatch::drain() {
    alignas(inotify_event) std::array<char, 16384> buffer{};
    for (;;) {
        const auto length = ::read(events_, buffer.data(), buffer.size());
        // The descriptor is non-blocking, so a read of -1 (EAGAIN) ends the drain once the queue
        // is empty.
        if (length <= 0) return;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto folder = folders_.find(event->wd);
            if (folder == folders_.end()) continue;
            // A folder created or moved in gets its own watch, with its contents, so later changes
            // inside it wake waits too.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) &&
                event->len > 0)
                watch(folder->second / event->name);
            // IN_IGNORED comes when a watch ends, as when its folder is removed, so its id is
            // forgotten.
            if (event->mask & IN_IGNORED) folders_.erase(folder);
        }
    }
}

bool TreeWatch::waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (holds()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // One last check at the deadline, so a change that came just as time ran out still counts.
        if (left.count() <= 0) return holds();
        std::array<pollfd, 2> ends{{{events_, POLLIN, 0}, {wakeUp_, POLLIN, 0}}};
        ::poll(ends.data(), ends.size(), static_cast<int>(left.count()));
        // Reading resets the eventfd counter, so the next poll blocks again instead of returning
        // at once.
        if (ends[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto ignored = ::read(wakeUp_, &count, sizeof count);
        }
        drain();
    }
}

bool TreeWatch::runMainLoopUntil(const std::function<bool()>& holds,
                                 std::chrono::milliseconds limit) {
    bool timedOut = false;
    const auto changed = [](gint, GIOCondition, gpointer self) -> gboolean {
        auto* watch = static_cast<TreeWatch*>(self);
        std::uint64_t count = 0;
        [[maybe_unused]] const auto ignored = ::read(watch->wakeUp_, &count, sizeof count);
        watch->drain();
        return G_SOURCE_CONTINUE;
    };
    // Both descriptors share one callback that empties both, so either one firing makes the loop
    // check again.
    const guint events = g_unix_fd_add(events_, G_IO_IN, changed, this);
    const guint wakeUps = g_unix_fd_add(wakeUp_, G_IO_IN, changed, this);
    const guint deadline = g_timeout_add(
        static_cast<guint>(limit.count()),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!holds() && !timedOut) g_main_context_iteration(nullptr, TRUE);
    // The timeout removed itself when it fired, so it is removed here only when it has not fired.
    if (!timedOut) g_source_remove(deadline);
    g_source_remove(events);
    g_source_remove(wakeUps);
    return holds();
}

void TreeWatch::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(wakeUp_, &one, sizeof one);
}

std::jthread cancelOnceExists(const CancellationToken& token, const std::filesystem::path& path) {
    auto watch = std::make_shared<TreeWatch>(path.parent_path());
    // The watch is made before the thread starts, on the parent since the path may not exist yet;
    // the thread waits up to kWaitLimit and cancels the token either way.
    return std::jthread([watch, token, path] {
        watch->waitUntil([&] { return std::filesystem::exists(path); });
        token.cancel();
    });
}

}  // namespace quorvel::test
