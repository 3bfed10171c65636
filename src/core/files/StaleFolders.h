#pragma once

#include <filesystem>
#include <string_view>

namespace quorvel {

// Removes the folders in folder whose names start with prefix (and go on past it) that were
// last changed before madeBefore: the private folders a run cut short left behind. A link of
// such a name is neither followed nor removed. Any thread; failures are ignored.
void removeStaleFolders(const std::filesystem::path& folder, std::string_view prefix,
                        std::filesystem::file_time_type madeBefore);

}  // namespace quorvel
