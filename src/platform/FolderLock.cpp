#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace quorvel {

FolderLock::FolderLock(const std::filesystem::path& folder, Mode mode, Wait wait) {
    // Close-on-exec: a child that outlived the process (an ssh master, an editor) would hold
    // the lock on and keep what the run left from ever being cleared.
    folder_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_.isOpen()) return;
    int operation = mode == Mode::shared ? LOCK_SH : LOCK_EX;
    if (wait == Wait::no) operation |= LOCK_NB;
    int result = 0;
    do {
        result = ::flock(folder_.get(), operation);
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
    heldElsewhere_ = result != 0 && errno == EWOULDBLOCK;
}

bool FolderLock::folderExists() const {
    struct stat info {};
    return folder_.isOpen() && ::fstat(folder_.get(), &info) == 0 && info.st_nlink > 0;
}

}  // namespace quorvel
