#pragma once

#include <optional>
#include <string>

namespace quorvel {

class TerminalSession;

// What the command assistant is told about the session it serves.
struct AssistantContext {
    std::string sessionDescription;
    // The recent terminal text, present only while the user shares terminal context.
    std::optional<std::string> recentOutput;

    static AssistantContext of(const TerminalSession& session, bool shareTerminalOutput);
};

}  // namespace quorvel
