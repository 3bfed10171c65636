/*
 * Removes each subfolder of folder whose name is prefix plus at least one more character and whose
 * last change came before madeBefore; an error reading the folder ends the walk, and an error on
 * one entry skips that entry.
 */
#include "core/files/StaleFolders.h"

#include <string>
#include <system_error>

namespace quorvel {

void removeStaleFolders(const std::filesystem::path& folder, std::string_view prefix,
                        std::filesystem::file_time_type madeBefore) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        if (!name.starts_with(prefix) || name.size() <= prefix.size()) continue;
        std::error_code ignored;
        // symlink_status looks at the entry itself, so a link to a folder is skipped rather than
        // followed by remove_all.
        if (!fs::is_directory(it->symlink_status(ignored))) continue;
        const auto changed = fs::last_write_time(it->path(), ignored);
        if (ignored || changed >= madeBefore) continue;
        fs::remove_all(it->path(), ignored);
    }
}

}  // namespace quorvel
