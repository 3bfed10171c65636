#pragma once

#include <filesystem>
#include <string>

namespace quorvel {

class StoreError;

// What the user is told when the program can't start because its store won't open: a line
// for standard error and the same news for a window, which a program started from the
// desktop needs, as nobody reads its standard error there.
struct StoreOpenFailure {
    std::string line;
    std::string heading;
    std::string body;

    static StoreOpenFailure from(const StoreError& error, const std::filesystem::path& storeFile);
};

}  // namespace quorvel
