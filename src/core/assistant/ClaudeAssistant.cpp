/*
 * Turns a plain-language request into one shell command through a single Messages call with a
 * fixed system prompt. suggest builds the body from userText, posts it, and rejects replies other
 * than 200 through ClaudeAPI::failure. replyText then joins the text blocks, the refusal check
 * runs, and extractSuggestion pulls the command object out of the text. When the text holds no
 * usable object, the caller still gets a suggestion, with an empty command and the raw text as its
 * explanation.
 */
#include "core/assistant/ClaudeAssistant.h"

#include "base/Translation.h"
#include "core/assistant/AssistantError.h"
#include "core/assistant/ClaudeAPI.h"

namespace quorvel {

// The three keys and the null caution named here are exactly what readWireSuggestion accepts, so
// changing the reply shape means changing both.
const char* const ClaudeAssistant::kSystemPrompt =
    "You are the command assistant inside Quorvel, a Linux terminal app. The user describes "
    "what they want to do; you reply with the single best shell command for the session "
    "described in the prompt.\n\n"
    "Reply with STRICT JSON only — no markdown fences, no prose around it:\n"
    "{\"command\": \"<the command>\", \"explanation\": \"<short explanation of what it does and "
    "the key flags>\", \"caution\": \"<warning if the command is destructive or risky, else "
    "null>\"}\n\n"
    "Prefer safe, standard tools available on the target system. If the request cannot be done "
    "in one command, put a short pipeline or && chain in \"command\".";

namespace {

// The object the model is told to answer with; nothing when the text is no such object.
std::optional<CommandSuggestion> readWireSuggestion(std::string_view text) {
    JSONValue object;
    try {
        object = JSONValue::parse(text);
    } catch (const JSONError&) {
        return std::nullopt;
    }
    auto command = object.member("command");
    auto explanation = object.member("explanation");
    auto caution = object.member("caution");
    if (!command || !command->stringValue() || !explanation || !explanation->stringValue())
        return std::nullopt;
    // A caution that is absent or null is allowed. Any other caution that is not text rejects the
    // whole object, as does a missing or non-text command or explanation.
    if (caution && !caution->isNull() && !caution->stringValue()) return std::nullopt;
    CommandSuggestion suggestion{*command->stringValue(), *explanation->stringValue(), {}};
    // An empty caution string is treated like no caution.
    if (caution && caution->stringValue() && !caution->stringValue()->empty())
        suggestion.caution = *caution->stringValue();
    return suggestion;
}

// The concatenated texts of the reply's "text" blocks; the other blocks are only checked for
// their shape.
std::string replyText(const JSONValue& reply) {
    auto blocks = reply.member("content");
    if (!blocks || !blocks->arrayValue()) throw JSONError(_("The reply has no content."));
    std::string text;
    for (const auto& block : *blocks->arrayValue()) {
        auto type = block.member("type");
        if (!block.objectValue() || !type || !type->stringValue())
            throw JSONError(_("A content block of the reply has no type."));
        auto blockText = block.member("text");
        // This check runs for every block, not just text blocks, so a "text" member that is
        // neither null nor text fails the reply wherever it appears.
        if (blockText && !blockText->isNull() && !blockText->stringValue())
            throw JSONError(_("A content block's text is not text."));
        if (*type->stringValue() == "text" && blockText && blockText->stringValue())
            text += *blockText->stringValue();
    }
    return text;
}

}  // namespace

CommandSuggestion extractSuggestion(const std::string& text) {
    if (auto suggestion = readWireSuggestion(text)) return *suggestion;
    // Example: Sure: {"command":"ls","explanation":"lists"} ok fails as a whole, and then the
    // slice from the first { to the last } parses. Two separate objects in one text give a slice
    // spanning both, which fails, so the fallback applies.
    auto open = text.find('{');
    auto close = text.rfind('}');
    if (open != std::string::npos && close != std::string::npos && open < close)
        if (auto suggestion =
                readWireSuggestion(std::string_view(text).substr(open, close - open + 1)))
            return *suggestion;
    return CommandSuggestion{"", text, std::nullopt};
}

std::string ClaudeAssistant::userText(const std::string& request, const AssistantContext& context) {
    // With no recent output, or an empty one, the text is just the Session line followed by the
    // Request line.
    std::string text = "Session: " + context.sessionDescription + "\n";
    if (context.recentOutput && !context.recentOutput->empty())
        text += "Recent terminal output:\n```\n" + *context.recentOutput + "\n```\n";
    return text + "Request: " + request;
}

std::string ClaudeAssistant::requestBody(const std::string& request,
                                         const AssistantContext& context) const {
    auto message = JSONValue::object({{"role", "user"}, {"content", userText(request, context)}});
    // Unlike the agent, a suggestion uses low effort, sends no tools and carries a single user
    // message.
    return JSONValue::object({{"model", model_},
                              {"max_tokens", 8000},
                              {"system", kSystemPrompt},
                              {"messages", JSONValue::array({message})},
                              {"output_config", JSONValue::object({{"effort", "low"}})},
                              {"fallbacks", "default"}})
        .dump();
}

CommandSuggestion ClaudeAssistant::suggest(const std::string& request,
                                           const AssistantContext& context,
                                           const CancellationToken& cancel) const {
    // The key is read on every call, so each suggestion blocks on the keyring.
    const std::string apiKey = ClaudeAPI::requireAPIKey();
    auto httpRequest = ClaudeAPI::postRequest("/v1/messages", apiKey, workspaceID_,
                                              requestBody(request, context), kIdleTimeout);
    auto response = performHTTPRequest(httpRequest, cancel);
    if (response.status != 200) throw ClaudeAPI::failure(response.status, response.body, apiKey);
    auto reply = ClaudeAPI::parseReplyObject(response.body);
    auto stopReason = reply.member("stop_reason");
    // A stop reason that is neither null nor text fails here, before the content is read.
    if (stopReason && !stopReason->isNull() && !stopReason->stringValue())
        throw JSONError(_("The reply's stop reason is not text."));
    std::string text = replyText(reply);
    // The refusal test runs only after the content has been checked, so a refusal with malformed
    // blocks comes out as JSONError.
    ClaudeAPI::throwIfRefused(reply);
    return extractSuggestion(text);
}

}  // namespace quorvel
