#pragma once

#include <chrono>
#include <string>

#include "core/assistant/CommandAssistant.h"

namespace quorvel {

// The command assistant over the Claude Messages API: one request with one user message per
// suggestion; the model is told to answer with a JSON object.
class ClaudeAssistant : public CommandAssistant {
  public:
    static constexpr std::chrono::seconds kIdleTimeout{120};
    static const char* const kSystemPrompt;

    ClaudeAssistant(std::string model, std::string workspaceID)
        : model_(std::move(model)), workspaceID_(std::move(workspaceID)) {}

    const std::string& model() const { return model_; }
    const std::string& workspaceID() const { return workspaceID_; }

    CommandSuggestion suggest(const std::string& request, const AssistantContext& context,
                              const CancellationToken& cancel) const override;

    // "Session: …", the shared terminal text in a fence when there is some, "Request: …".
    static std::string userText(const std::string& request, const AssistantContext& context);
    std::string requestBody(const std::string& request, const AssistantContext& context) const;

  private:
    std::string model_;
    std::string workspaceID_;
};

// The suggestion in a reply text: the whole text as the JSON object, else the slice from the
// first "{" to the last "}"; failing both, no command and the text as the explanation.
// An empty caution is dropped.
CommandSuggestion extractSuggestion(const std::string& text);

}  // namespace quorvel
