#pragma once

#include <filesystem>

namespace quorvel {

// The files installed with the program, found from where its executable is, so that an
// installation under any prefix (cmake --install --prefix ~/.local) finds its own.
class ProgramFiles {
  public:
    // The running program's executable.
    static std::filesystem::path executable();
    // The help that is installed with the executable at `executable`: the README, in the
    // documentation folder under the same prefix. It may not exist (a build tree).
    static std::filesystem::path helpFile(const std::filesystem::path& executable);
    // The keeper of contained runs (ProcessRunner::Group::contained) that goes with the
    // executable at `executable`: beside it in a build tree, else in the program's helper
    // folder under the same prefix.
    static std::filesystem::path runKeeper(const std::filesystem::path& executable);
};

}  // namespace quorvel
