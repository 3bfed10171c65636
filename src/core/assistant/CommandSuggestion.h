#pragma once

#include <optional>
#include <string>

namespace quorvel {

// One suggested shell command. An empty caution means the same as none to every reader.
struct CommandSuggestion {
    std::string command;
    std::string explanation;
    std::optional<std::string> caution;

    friend bool operator==(const CommandSuggestion&, const CommandSuggestion&) = default;
};

}  // namespace quorvel
