#pragma once

#include <sigc++/sigc++.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ScopedConnection.h"
#include "base/Task.h"
#include "core/files/DirectorySize.h"
#include "core/files/FileEntry.h"
#include "core/files/FolderSizeCache.h"
#include "core/ssh/CommandOutcome.h"
#include "core/ssh/HostToolRunner.h"

namespace quorvel {

// Measures the folders of a listing with du through the session's command runner, at most
// three runs at a time among all that share its cache, and keeps the results for its own
// life. Sizes measured by any tab for the same machine come from the cache instead of a new
// run. Main thread only.
class DirectorySizes {
  public:
    // target names the machine in the cache: "" for this computer.
    DirectorySizes(std::unique_ptr<HostToolRunner> runner, FolderSizeCache& cache,
                   std::string target = {});
    ~DirectorySizes();
    DirectorySizes(const DirectorySizes&) = delete;
    DirectorySizes& operator=(const DirectorySizes&) = delete;

    // Size states by a folder's full path.
    const std::map<std::string, DirectorySize>& sizes() const { return sizes_; }
    std::optional<DirectorySize> size(const std::string& path) const;
    const std::optional<std::string>& inspected() const { return inspected_; }
    std::size_t runningCount() const { return running_.size(); }
    const std::deque<std::string>& queue() const { return queue_; }

    // A new listing: queues its folders in name order, drops the runs and marks of folders
    // no longer listed (except the inspected one), and starts runs.
    void inspect(const std::vector<FileEntry>& entries);
    // The folder shown in the information panel: measured at once, beside the three.
    void setInspected(const std::optional<FileEntry>& entry);
    // Drops the listed folders' sizes (not those being measured) and measures them again.
    void forget(const std::vector<FileEntry>& entries);
    // Stops every run and drops every pending mark; measured sizes stay.
    void cancelAll();
    // The runs of a new listing start once it has been shown this long, so that a tab only
    // passed through, or one whose shell is starting, starts none. None by default.
    void setStartDelay(std::chrono::milliseconds delay) { startDelay_ = delay; }
    bool startHeld() const { return held_.connected(); }

    // The Size column's text and sort key of any entry.
    std::string sizeText(const FileEntry& entry) const;
    std::int64_t sortKey(const FileEntry& entry) const;

    // Emitted after every change of sizes().
    sigc::signal<void()>& signal_sizes_changed() { return sizesChanged_; }

    static constexpr int kMaxRuns = FolderSizeCache::kMaxRuns;
    static constexpr auto kRunTimeout = std::chrono::seconds(600);

    // duEndsWithNul: an earlier run on the machine ended its total with NUL.
    static std::string duCommand(const std::string& path, bool duEndsWithNul = false);
    // Absent outcome: the runner threw.
    static DirectorySize parseDuOutput(const std::optional<CommandOutcome>& outcome);
    // "/proc", "/sys" and "/dev" themselves are never measured.
    static bool isExcluded(const std::string& path);

  private:
    struct Run {
        std::uint64_t id;
        Task task;
        FolderSizeCache::Slot slot;
    };

    void pump();
    void pumpAfterDelay();
    void startRun(const std::string& path);
    void queueFolder(const FileEntry& folder);
    void finishRun(const std::string& path, std::uint64_t id,
                   std::optional<CommandOutcome> outcome);
    void setSize(const std::string& path, DirectorySize size);
    void dropSize(const std::string& path);
    void notifyIfChanged();

    std::unique_ptr<HostToolRunner> runner_;
    std::string target_;
    FolderSizeCache& cache_;
    ScopedConnection slotFreed_;
    // The listed folders by path, for the modification time the cache keeps with a size.
    std::map<std::string, FileEntry> folders_;
    std::map<std::string, DirectorySize> sizes_;
    std::deque<std::string> queue_;
    std::map<std::string, Run> running_;
    std::optional<std::string> inspected_;
    std::uint64_t nextRunId_ = 1;
    std::chrono::milliseconds startDelay_{0};
    ScopedConnection held_;
    bool changed_ = false;
    sigc::signal<void()> sizesChanged_;
};

}  // namespace quorvel
