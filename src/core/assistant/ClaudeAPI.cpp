/*
 * Builds the HTTP requests for the Claude API and turns its failures into AssistantError. Every
 * request passes through request(), which refuses unsafe header values, joins baseURL() with the
 * path, and adds the key and version headers. Failure texts come from the service's error envelope
 * or from the raw body, with the API key cut out before a user sees them.
 */
#include "core/assistant/ClaudeAPI.h"

#include <glib.h>

#include <cstdlib>
#include <optional>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/assistant/AssistantError.h"
#include "core/store/APIKeyStore.h"
#include "core/util/Utf8Text.h"

namespace quorvel::ClaudeAPI {

namespace {

// Runs before any header is added, so a bad key or workspace ID never reaches a request; the
// messages name the setting and do not quote its value.
void checkHeaderValues(const std::string& apiKey, const std::string& workspaceID) {
    if (!isSafeHeaderValue(apiKey))
        throw HTTPError(
            _("The stored API key holds a line break or another control character. "
              "Enter it again in Preferences → Claude API."));
    if (!isSafeHeaderValue(workspaceID))
        throw HTTPError(
            _("The workspace ID holds a line break or another control character. "
              "Correct it in Preferences → Claude API."));
}

HTTPRequest request(std::string method, const std::string& path, const std::string& apiKey,
                    const std::string& workspaceID, std::chrono::seconds idleTimeout) {
    checkHeaderValues(apiKey, workspaceID);
    HTTPRequest request;
    request.method = std::move(method);
    request.url = baseURL() + path;
    request.idleTimeout = idleTimeout;
    // Content-Type and anthropic-beta go only on POST, the requests that carry a body; an empty
    // workspace ID adds no header at all.
    if (request.method == "POST") request.headers.emplace_back("Content-Type", "application/json");
    request.headers.emplace_back("x-api-key", apiKey);
    request.headers.emplace_back("anthropic-version", kVersion);
    if (request.method == "POST") request.headers.emplace_back("anthropic-beta", kBeta);
    if (!workspaceID.empty()) request.headers.emplace_back("anthropic-workspace-id", workspaceID);
    return request;
}

// One pass over the original text: the stand-in itself may contain the key (a key of "e"
// or "API"), so it must never be searched again.
std::string redacted(const std::string& text, const std::string& secret) {
    // An empty secret would match at every offset without advancing, so the text is returned
    // whole.
    if (secret.empty()) return text;
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    // For "k=ab;ab" with secret "ab", matches at 2 and 5 give "k=[API key];[API key]"; each search
    // resumes past the last match in the original text.
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, from)) {
        result.append(text, from, at - from);
        result += "[API key]";
        from = at + secret.size();
    }
    result.append(text, from);
    return result;
}

// A parse failure, or a missing or non-text member, yields absent, so the caller falls back to the
// raw body.
std::optional<std::string> envelopeMessage(const std::string& body) {
    try {
        auto envelope = JSONValue::parse(body);
        if (auto error = envelope.member("error"))
            if (auto message = error->member("message"))
                if (auto text = message->stringValue()) return *text;
    } catch (const JSONError&) {
    }
    return std::nullopt;
}

}  // namespace

std::string baseURL() {
    const char* configured = std::getenv(kBaseURLVariable);
    // An unset or empty variable gives the default; trailing slashes are stripped, so base "x//"
    // with a path "/p" gives "x/p".
    std::string base = configured && *configured ? configured : kDefaultBaseURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// Reads the keyring on every call; APIKeyCache calls the same usableAPIKey once and keeps the
// result.
std::string requireAPIKey() { return usableAPIKey(readAPIKey(kAPIKeyAccount)); }

// A key pasted with a line break or blanks around it is the same key.
std::string usableAPIKey(const std::optional<std::string>& stored) {
    if (!stored) throw AssistantError::missingAPIKey();
    std::string key(trimmedText(*stored, Utf8Text::isWhiteSpace));
    // A key made only of whitespace trims to empty and is treated like a missing one.
    if (key.empty()) throw AssistantError::missingAPIKey();
    return key;
}

HTTPRequest postRequest(const std::string& path, const std::string& apiKey,
                        const std::string& workspaceID, std::string body,
                        std::chrono::seconds idleTimeout) {
    auto post = request("POST", path, apiKey, workspaceID, idleTimeout);
    post.body = std::move(body);
    return post;
}

HTTPRequest getRequest(const std::string& pathAndQuery, const std::string& apiKey,
                       const std::string& workspaceID, std::chrono::seconds idleTimeout) {
    return request("GET", pathAndQuery, apiKey, workspaceID, idleTimeout);
}

std::string failureMessage(const std::string& body, const std::string& apiKey) {
    // Prefers the envelope's error.message, then the body if it is valid UTF-8, then a fixed text;
    // the key is redacted from either text that comes from the service.
    if (auto message = envelopeMessage(body)) return redacted(*message, apiKey);
    if (g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr))
        return redacted(body, apiKey);
    return _("unknown error");
}

AssistantError failure(int status, const std::string& body, const std::string& apiKey) {
    std::string message = failureMessage(body, apiKey);
    // Only 401 becomes keyRefused, which points the user to Settings; every other status, 400
    // included, becomes a plain httpError.
    if (status == 401) return AssistantError::keyRefused(message);
    return AssistantError::httpError(status, message);
}

void throwIfRefused(const JSONValue& reply) {
    auto stopReason = reply.member("stop_reason");
    // Only a stop_reason of exactly "refusal" throws; a missing or non-text one returns quietly.
    if (!stopReason || !stopReason->stringValue() || *stopReason->stringValue() != "refusal")
        return;
    if (auto details = reply.member("stop_details"))
        if (auto explanation = details->member("explanation"))
            if (auto text = explanation->stringValue()) throw AssistantError::refused(*text);
    throw AssistantError::refused(_("safety refusal"));
}

JSONValue parseReplyObject(const std::string& body) {
    auto reply = JSONValue::parse(body);
    // Parse errors pass through; arrays and scalars parse but are refused here, so callers get
    // either an object or an exception.
    if (!reply.objectValue()) throw JSONError(_("The service's reply is not a JSON object."));
    return reply;
}

}  // namespace quorvel::ClaudeAPI
