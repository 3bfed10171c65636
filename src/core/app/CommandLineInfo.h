#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The informational options a desktop program answers on the command line without opening a
// window: what it prints and the status it exits with.
struct CommandLineAnswer {
    std::string text;
    int exitStatus = 0;
};

class CommandLineInfo {
  public:
    // The answer for --help, -h or --version before any "--"; nothing for anything else
    // (links and an empty line start the program).
    static std::optional<CommandLineAnswer> answer(const std::vector<std::string>& arguments);
    static std::string helpText();
    // The version, and whether the agent's unasked commands run in a sandbox here.
    static std::string versionText();
};

}  // namespace quorvel
