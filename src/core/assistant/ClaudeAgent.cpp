/*
 * Sends one step of the agent's conversation to the Messages endpoint and reads the reply into an
 * AgentTurn. The body is put together by hand from texts written beforehand, so a WireConversation
 * and a tools array can be serialized once and reused on every step. sendWritten reads the key,
 * posts the request, turns failures into AssistantError, and passes a 200 body to readTurn.
 * readTurn checks the content, the stop reason, any refusal and the usage, in that order. An
 * optional shared APIKeyCache is told to forget a key that the service rejects with 401.
 */
#include "core/assistant/ClaudeAgent.h"

#include "base/Translation.h"
#include "core/assistant/APIKeyCache.h"
#include "core/assistant/AssistantError.h"
#include "core/assistant/ClaudeAPI.h"

namespace quorvel {

namespace {

// How the service begins the message of a request past the model's context.
constexpr std::string_view kTooLongMessage = "prompt is too long";

// A usage count: missing or null is 0; anything but an integer breaks the reply.
std::int64_t count(const JSONValue& usage, const char* key) {
    // For example, {"input_tokens": 12} gives 12 for that key, an absent cache count gives 0, and
    // "12" as a string throws JSONError.
    auto value = usage.member(key);
    if (!value || value->isNull()) return 0;
    if (auto integer = value->integerValue()) return *integer;
    throw JSONError(compose(_("The reply's usage \"%1\" is not a whole number."), {key}));
}

TokenUsage readUsage(const JSONValue& reply) {
    auto usage = reply.member("usage");
    // A reply without usage gives a default TokenUsage instead of failing.
    if (!usage || usage->isNull()) return {};
    if (!usage->objectValue()) throw JSONError(_("The reply's usage is not an object."));
    return {count(*usage, "input_tokens"), count(*usage, "output_tokens"),
            count(*usage, "cache_creation_input_tokens"), count(*usage, "cache_read_input_tokens")};
}

std::optional<std::string> readStopReason(const JSONValue& reply) {
    auto reason = reply.member("stop_reason");
    if (!reason || reason->isNull()) return std::nullopt;
    if (!reason->stringValue()) throw JSONError(_("The reply's stop reason is not text."));
    return *reason->stringValue();
}

AgentTurn readTurn(const std::string& body, RateLimitSnapshot rateLimits) {
    auto reply = ClaudeAPI::parseReplyObject(body);
    auto blocks = reply.member("content");
    if (!blocks || !blocks->arrayValue()) throw JSONError(_("The reply has no content."));
    AgentTurn turn;
    for (const auto& block : *blocks->arrayValue())
        turn.content.push_back(AgentContentBlock::fromJSON(block));
    // Every block is parsed and the stop reason is type-checked before the refusal test, so a
    // refusal reply with malformed parts comes out as JSONError, not as AssistantError::refused.
    turn.stopReason = readStopReason(reply);
    ClaudeAPI::throwIfRefused(reply);
    turn.usage = readUsage(reply);
    turn.rateLimits = std::move(rateLimits);
    return turn;
}

}  // namespace

std::string ClaudeAgent::toolsJSON(const std::vector<JSONValue>& tools) {
    return JSONValue(JSONValue::Array(tools)).dump();
}

std::string ClaudeAgent::requestBody(const std::string& systemPrompt,
                                     const std::vector<AgentMessage>& conversation,
                                     const std::vector<JSONValue>& tools) const {
    return requestBody(systemPrompt, WireConversation(conversation), toolsJSON(tools));
}

// The object's members in their fixed order, around the texts written before.
std::string ClaudeAgent::requestBody(const std::string& systemPrompt,
                                     const WireConversation& conversation,
                                     const std::string& tools) const {
    // Keys are written in the order model, system, messages, tools, fallbacks, max_tokens,
    // output_config. The conversation and tools texts are inserted verbatim, so they must already
    // be valid JSON.
    std::string body = "{\"model\":" + JSONValue(model_).dump();
    body += ",\"system\":" + JSONValue(systemPrompt).dump();
    body += ",\"messages\":" + conversation.json();
    body += ",\"tools\":" + tools;
    body += ",\"fallbacks\":\"default\",\"max_tokens\":" + std::to_string(kMaxTokens);
    body += ",\"output_config\":{\"effort\":\"medium\"}}";
    return body;
}

std::string ClaudeAgent::apiKey() const {
    // With a cache, the key comes from it; without one, each call reads the keyring through
    // ClaudeAPI.
    return apiKey_ ? apiKey_->require() : ClaudeAPI::requireAPIKey();
}

AgentTurn ClaudeAgent::send(const std::string& systemPrompt,
                            const std::vector<AgentMessage>& conversation,
                            const std::vector<JSONValue>& tools,
                            const CancellationToken& cancel) const {
    return sendWritten(systemPrompt, WireConversation(conversation), toolsJSON(tools), cancel);
}

AgentTurn ClaudeAgent::sendWritten(const std::string& systemPrompt,
                                   const WireConversation& conversation, const std::string& tools,
                                   const CancellationToken& cancel) const {
    // The key is read once, so the same text goes into the header and is masked in any failure
    // message.
    const std::string key = apiKey();
    auto request =
        ClaudeAPI::postRequest("/v1/messages", key, workspaceID_,
                               requestBody(systemPrompt, conversation, tools), kIdleTimeout);
    auto response = performHTTPRequest(request, cancel);
    // Rate-limit headers are captured from every reply, but they reach the caller only inside a
    // successful turn.
    RateLimitSnapshot rateLimits(response.headers);
    if (response.status != 200) {
        // The cache drops the refused key before the error is thrown; without a cache nothing is
        // remembered to drop.
        if (response.status == 401 && apiKey_) apiKey_->forget();
        const std::string message = ClaudeAPI::failureMessage(response.body, key);
        // A 400 whose message begins with the too-long prefix becomes conversationTooLong; any
        // other 400 falls through to failure() like other statuses.
        if (response.status == 400 && message.starts_with(kTooLongMessage))
            throw AssistantError::conversationTooLong(message);
        throw ClaudeAPI::failure(response.status, response.body, key);
    }
    return readTurn(response.body, std::move(rateLimits));
}

Task ClaudeAgent::sendInBackground(std::string systemPrompt, WireConversation conversation,
                                   std::string tools, std::function<void(AgentTurn)> onDone,
                                   std::function<void(std::exception_ptr)> onError) const {
    // The lambda holds a copy of this client, so the task keeps its model, workspace ID and shared
    // key cache even if the original object goes away; the strings are moved in, not copied.
    return runInBackground<AgentTurn>(
        [client = *this, systemPrompt = std::move(systemPrompt),
         conversation = std::move(conversation),
         tools = std::move(tools)](const CancellationToken& cancel) {
            return client.sendWritten(systemPrompt, conversation, tools, cancel);
        },
        // The turn waits on the reply, not on the next frame.
        std::move(onDone), std::move(onError), WorkerPool::current(),
        MainExecutor::kPromptPriority);
}

}  // namespace quorvel
