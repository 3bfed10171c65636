#pragma once

#include <filesystem>

#include "platform/FileDescriptor.h"

namespace quorvel {

// An advisory lock on a folder (flock on the folder itself), held while the object lives and
// let go by the system however the process ends: how a run marks what it still uses, so that
// a later run clears only what nobody holds. A lock can't be taken on every file system (a
// network home may refuse one); then it is neither held nor held elsewhere, and a careful
// caller leaves the folder alone.
class FolderLock {
  public:
    enum class Mode { shared, exclusive };
    enum class Wait { no, yes };

    // Opens the folder (never through a link) and takes the lock, waiting for it or not.
    FolderLock(const std::filesystem::path& folder, Mode mode, Wait wait);
    FolderLock(FolderLock&&) noexcept = default;
    FolderLock& operator=(FolderLock&&) noexcept = default;

    bool held() const { return held_; }
    // Another holder had the lock (only found when not waiting).
    bool heldElsewhere() const { return heldElsewhere_; }
    // The folder was not removed since it was opened: one removed just before the lock was
    // taken can't be told from a live one by its lock alone.
    bool folderExists() const;

  private:
    FileDescriptor folder_;
    bool held_ = false;
    bool heldElsewhere_ = false;
};

}  // namespace quorvel
