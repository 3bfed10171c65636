#include "core/assistant/AssistantContext.h"

#include "core/terminal/TerminalSession.h"

namespace quorvel {

namespace {
constexpr std::size_t kAssistantOutputCharacters = 4000;
}

AssistantContext AssistantContext::of(const TerminalSession& session, bool shareTerminalOutput) {
    AssistantContext context{session.sessionDescription(), std::nullopt};
    if (shareTerminalOutput)
        context.recentOutput = session.recentOutput(kAssistantOutputCharacters);
    return context;
}

}  // namespace quorvel
