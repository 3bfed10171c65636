#pragma once

#include <sigc++/sigc++.h>

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/files/DirectorySize.h"
#include "core/files/FileEntry.h"

namespace quorvel {

// The folder sizes that du measured in this process, by machine and path, and the one limit
// on du runs that every file browser shares: tabs that show the same folder measure it once,
// and many tabs never start more runs than one would. A size stays valid while the folder's
// modification time is the one it was measured at, so a listing that shows the folder changed
// measures it again. Main thread only.
class FolderSizeCache {
  public:
    // One du run's hold on the limit, given back when it goes.
    class Slot {
      public:
        Slot() = default;
        Slot(FolderSizeCache& cache, std::pair<std::string, std::string> folder)
            : cache_(&cache), folder_(std::move(folder)) {}
        ~Slot() { release(); }
        Slot(Slot&& other) noexcept
            : cache_(std::exchange(other.cache_, nullptr)), folder_(std::move(other.folder_)) {}
        Slot& operator=(Slot&& other) noexcept {
            if (this != &other) {
                release();
                cache_ = std::exchange(other.cache_, nullptr);
                folder_ = std::move(other.folder_);
            }
            return *this;
        }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

      private:
        void release();
        FolderSizeCache* cache_ = nullptr;
        std::pair<std::string, std::string> folder_;
    };

    static constexpr int kMaxRuns = 3;
    // The oldest sizes are forgotten beyond this many.
    static constexpr std::size_t kMostEntries = 20000;

    FolderSizeCache() = default;
    FolderSizeCache(const FolderSizeCache&) = delete;
    FolderSizeCache& operator=(const FolderSizeCache&) = delete;

    // The size measured for the folder on target ("" for this computer), when it was measured
    // at the modification time the listing gives now.
    std::optional<DirectorySize> size(const std::string& target, const FileEntry& folder) const;
    void store(const std::string& target, const FileEntry& folder, DirectorySize size);
    void forget(const std::string& target, const std::string& path);

    // Whether du on target ended a total with NUL in this process's runs.
    bool duEndsWithNul(const std::string& target) const { return nulTargets_.contains(target); }
    void noteDuEndsWithNul(const std::string& target) { nulTargets_.insert(target); }

    // Every run counts, also one started beside the limit.
    int runningCount() const { return running_; }
    bool hasFreeSlot() const { return running_ < kMaxRuns; }
    // A run of target's folder at path holds the slot.
    Slot takeSlot(const std::string& target, const std::string& path);
    // Some tab measures the folder now: another that wants it waits for that size.
    bool isMeasuring(const std::string& target, const std::string& path) const;
    // A run ended and its slot is free again; emitted from the main loop, never inside the
    // call that freed it.
    sigc::signal<void()>& signal_slot_freed() { return slotFreed_; }

  private:
    using Key = std::pair<std::string, std::string>;
    struct Measured {
        DirectorySize size;
        std::optional<FileEntry::Time> modified;
    };
    void slotReleased(const Key& folder);

    std::map<Key, Measured> sizes_;
    std::deque<Key> order_;
    std::multiset<Key> measuring_;
    std::set<std::string> nulTargets_;
    int running_ = 0;
    sigc::signal<void()> slotFreed_;
};

}  // namespace quorvel
