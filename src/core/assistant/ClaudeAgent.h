#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "core/assistant/AgentMessage.h"
#include "core/assistant/AgentTurn.h"
#include "core/assistant/JSONValue.h"
#include "core/assistant/WireConversation.h"

namespace quorvel {

class APIKeyCache;

// The agent's client of the Claude Messages API: one request per step of the agent's loop,
// carrying the whole conversation, the system prompt and the tools. No streaming, no retry.
class ClaudeAgent {
  public:
    static constexpr std::chrono::seconds kIdleTimeout{180};
    static constexpr std::int64_t kMaxTokens = 8000;

    // Without a key cache every request reads the keyring; with one, the cache forgets a key
    // that the service refuses.
    ClaudeAgent(std::string model, std::string workspaceID,
                std::shared_ptr<APIKeyCache> apiKey = nullptr)
        : model_(std::move(model)),
          workspaceID_(std::move(workspaceID)),
          apiKey_(std::move(apiKey)) {}

    const std::string& model() const { return model_; }
    const std::string& workspaceID() const { return workspaceID_; }

    // Blocks; call it off the main thread. Throws AssistantError (no key, a status other
    // than 200, a refusal), HTTPError (refused or failed transfer), JSONError (a body that
    // cannot be written, or a reply that does not read as a message) or CancelledError.
    AgentTurn send(const std::string& systemPrompt, const std::vector<AgentMessage>& conversation,
                   const std::vector<JSONValue>& tools, const CancellationToken& cancel) const;
    // The same with the conversation and the tools (a JSON array, toolsJSON()) already written.
    AgentTurn sendWritten(const std::string& systemPrompt, const WireConversation& conversation,
                          const std::string& tools, const CancellationToken& cancel) const;

    // The same on a worker thread; onDone or onError runs on the main thread. Cancelling or
    // dropping the task aborts the transfer and delivers nothing.
    Task sendInBackground(std::string systemPrompt, WireConversation conversation,
                          std::string tools, std::function<void(AgentTurn)> onDone,
                          std::function<void(std::exception_ptr)> onError) const;

    // The request body, compact JSON with its keys in a fixed order.
    std::string requestBody(const std::string& systemPrompt,
                            const std::vector<AgentMessage>& conversation,
                            const std::vector<JSONValue>& tools) const;
    std::string requestBody(const std::string& systemPrompt, const WireConversation& conversation,
                            const std::string& tools) const;
    // The tool definitions as the JSON array that the body carries.
    static std::string toolsJSON(const std::vector<JSONValue>& tools);

  private:
    std::string apiKey() const;

    std::string model_;
    std::string workspaceID_;
    std::shared_ptr<APIKeyCache> apiKey_;
};

}  // namespace quorvel
