#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "core/assistant/AssistantContext.h"
#include "core/assistant/CommandSuggestion.h"

namespace quorvel {

class AppSettings;

// A backend of the command assistant: one request in plain language in, one command out.
// Backends are immutable values, so a request keeps the backend it started with.
class CommandAssistant {
  public:
    virtual ~CommandAssistant() = default;

    // Blocks; call it off the main thread. Throws AssistantError, or another error whose
    // what() the user reads as it stands (a transport or decoding failure). Cancelling the
    // token aborts the request and throws CancelledError.
    virtual CommandSuggestion suggest(const std::string& request, const AssistantContext& context,
                                      const CancellationToken& cancel) const = 0;
};

// The backend the settings choose now: the Claude client with the stored model and workspace
// ID, else the on-device one. Checks nothing; a missing key shows when a suggestion is asked.
// Main thread (it reads the settings).
std::shared_ptr<const CommandAssistant> makeCommandAssistant(const AppSettings& settings);

// Runs assistant->suggest on a worker; onDone or onError runs on the main thread unless the
// task was cancelled or dropped first.
Task suggestInBackground(std::shared_ptr<const CommandAssistant> assistant, std::string request,
                         AssistantContext context, std::function<void(CommandSuggestion)> onDone,
                         std::function<void(std::exception_ptr)> onError);

}  // namespace quorvel
