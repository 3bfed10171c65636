#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

class TerminalSession;

// Why run_in_terminal types nothing: a command the shell would not read as shown, or a
// terminal not known to wait at an empty prompt. forModel goes back as the tool result;
// shown is the run's row.
struct TerminalRefusal {
    std::string forModel;
    std::string shown;

    // Before the user is asked: the command's text, and a shell that marks no prompts.
    static std::optional<TerminalRefusal> beforeAsking(const TerminalSession& session,
                                                       std::string_view command);
    // At the moment of typing: the approved text, and the prompt as it stands now.
    static std::optional<TerminalRefusal> whenTyping(const TerminalSession& session,
                                                     std::string_view command);
};

}  // namespace quorvel
