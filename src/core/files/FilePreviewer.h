#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/Task.h"
#include "core/files/FileEntry.h"
#include "core/files/FilePreview.h"
#include "core/files/RemoteEndpoint.h"

namespace quorvel {

// Makes a local file out of a browser entry for the preview window, with what the window
// shows of it: the file itself in a local tab; in an ssh tab a copy in the browser's
// private preview folder, fetched whole with scp when small, else only its start, and
// refused when that start is binary. The item, local or remote, is checked to be a regular
// file first, so no pipe or device is ever read, and all reading happens off the main
// thread. Main thread only; one per browser.
class FilePreviewer {
  public:
    struct Hooks {
        std::function<void(const std::string& text, bool transient)> status;
        // The browser's preview folder, made once; absent when none can be made.
        std::function<std::optional<std::filesystem::path>()> makeFolder;
    };
    using OnReady = std::function<void(std::filesystem::path, PreviewContent)>;

    FilePreviewer(std::optional<RemoteEndpoint> endpoint, Hooks hooks);
    ~FilePreviewer();
    FilePreviewer(const FilePreviewer&) = delete;
    FilePreviewer& operator=(const FilePreviewer&) = delete;

    // onReady gets the file to show and its content, on the main thread; nothing comes for
    // folders, other kinds and failures (which the status line tells). A preview runs to
    // its end unless the previewer goes away.
    void preview(const FileEntry& entry, OnReady onReady);
    // Removes the preview folder with everything in it.
    void shutdown();

  private:
    struct Fetched;
    void start(std::function<Fetched(const CancellationToken&)> work,
               std::function<void(Fetched)> done);
    void localPreview(const FileEntry& entry, OnReady onReady);
    void remotePreview(const FileEntry& entry, OnReady onReady);
    std::optional<std::filesystem::path> folder();

    std::optional<RemoteEndpoint> endpoint_;
    Hooks hooks_;
    std::optional<std::filesystem::path> folder_;
    std::map<std::uint64_t, Task> running_;
    std::uint64_t nextId_ = 1;
};

}  // namespace quorvel
