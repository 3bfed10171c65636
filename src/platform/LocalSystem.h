#pragma once

#include <optional>
#include <string>

namespace quorvel {

// Facts about this computer and the current user that the sessions need.
struct LocalSystem {
    // The user's login shell from the user database; when none is known the first of
    // /bin/zsh, /bin/bash and /bin/sh that exists.
    static std::string loginShell();
    static std::string homeDirectory();
    static std::string hostName();
    // PRETTY_NAME of the os-release file, else "Linux".
    static std::string operatingSystemName(const std::string& osReleasePath = "/etc/os-release");
    // The current directory of a process; absent when it cannot be read (gone, no permission).
    static std::optional<std::string> workingDirectoryOfProcess(int pid);
    // The program name of a process (what ps shows); absent when it cannot be read.
    static std::optional<std::string> programNameOfProcess(int pid);
};

}  // namespace quorvel
