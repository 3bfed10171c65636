/*
 * Keeps saves that could not reach their host: folder() finds or makes the private cache folder
 * for them, and keep() copies a file into a folder such as that one under its own name, marked
 * with the host's name when there is one. keep() first claims a unique temporary file in the
 * folder and only then lets FileTransfer give it its final name without overwriting another.
 */
#include "core/files/UnsentEdits.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/files/FileTransfer.h"
#include "platform/UserFolders.h"

namespace quorvel {

namespace fs = std::filesystem;

std::optional<fs::path> UnsentEdits::folder() {
    const auto folder = UserFolders::cacheHome() / "Quorvel" / "Unsent Edits";
    std::error_code error;
    fs::create_directories(folder, error);
    // Errors from creating the folder are ignored; only this check decides. symlink_status does
    // not follow links, so a symlink at the path counts as unusable even when it points to a
    // directory.
    if (!fs::is_directory(fs::symlink_status(folder, error))) return std::nullopt;
    fs::permissions(folder, fs::perms::owner_all, error);
    return folder;
}

fs::path UnsentEdits::keep(const fs::path& file, const std::string& name, const std::string& host,
                           const fs::path& folder) {
    std::string staged = (folder / ".quorvel-keep-XXXXXX").string();
    // mkstemp replaces the X's in staged in place and creates the file, so no other keep() can
    // claim the same name.
    const int descriptor = ::mkstemp(staged.data());
    if (descriptor < 0) throw std::system_error(errno, std::generic_category());
    ::close(descriptor);
    try {
        fs::copy_file(file, staged, fs::copy_options::overwrite_existing);
        const auto safeName = FileTransfer::safeLocalName(name);
        return FileTransfer::placeWithoutOverwriting(
            staged, folder,
            host.empty()
                ? safeName
                : FileTransfer::markedName(safeName, FileTransfer::safeLocalName(host), false),
            false);
    } catch (...) {
        // Any failure removes the staged copy before rethrowing, so no temporary file is left
        // behind.
        std::error_code ignored;
        fs::remove(staged, ignored);
        throw;
    }
}

}  // namespace quorvel
