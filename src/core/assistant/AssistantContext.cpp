#include "core/assistant/AssistantContext.h"

#include "core/assistant/OutputSecrets.h"
#include "core/terminal/TerminalSession.h"

namespace quorvel {

namespace {
constexpr std::size_t kAssistantOutputCharacters = 4000;
}

AssistantContext AssistantContext::of(const TerminalSession& session, bool shareTerminalOutput) {
    AssistantContext context{session.sessionDescription(), std::nullopt};
    // What is on the screen goes to the service unasked, so its secrets never do.
    if (shareTerminalOutput)
        if (auto text = session.recentOutput(kAssistantOutputCharacters))
            context.recentOutput = OutputSecrets::redacted(*text);
    return context;
}

}  // namespace quorvel
