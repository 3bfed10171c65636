#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/assistant/AssistantError.h"
#include "core/assistant/JSONValue.h"
#include "platform/HTTPClient.h"

namespace quorvel {

// What the requests to the Claude service share: the address, the header set, the key
// lookup and the reading of failures and refusals.
namespace ClaudeAPI {

inline constexpr const char* kDefaultBaseURL = "https://api.anthropic.com";
// Tests and self-hosted gateways point the program elsewhere with this variable.
inline constexpr const char* kBaseURLVariable = "QUORVEL_API_BASE_URL";
inline constexpr const char* kVersion = "2023-06-01";
inline constexpr const char* kBeta = "server-side-fallback-2026-07-01";

// The base address, without a trailing "/", read at every request.
std::string baseURL();

// The stored API key without blanks around it; throws AssistantError::missingAPIKey when
// there is none or nothing else. Blocks on the keyring.
std::string requireAPIKey();
// The same rule for a key already read.
std::string usableAPIKey(const std::optional<std::string>& stored);

// A POST of a JSON body to path: Content-Type, x-api-key, anthropic-version, anthropic-beta,
// and anthropic-workspace-id unless the ID is empty. Throws HTTPError, naming the field
// but never showing it, when the key or the ID holds a control character.
HTTPRequest postRequest(const std::string& path, const std::string& apiKey,
                        const std::string& workspaceID, std::string body,
                        std::chrono::seconds idleTimeout);
// A GET with the key, the version and the workspace headers only.
HTTPRequest getRequest(const std::string& pathAndQuery, const std::string& apiKey,
                       const std::string& workspaceID, std::chrono::seconds idleTimeout);

// The message of a failed reply: the error envelope's "message", else the body as UTF-8
// text, else "unknown error". A service that echoes the key back does not get it shown:
// every occurrence reads "[API key]".
std::string failureMessage(const std::string& body, const std::string& apiKey);

// The error of a reply whose status is not 200, with its message: a refused key (401) says
// so and where to change it; any other status is an httpError.
AssistantError failure(int status, const std::string& body, const std::string& apiKey);

// Throws AssistantError::refused when "stop_reason" is exactly "refusal", with the
// "explanation" of "stop_details" or "safety refusal".
void throwIfRefused(const JSONValue& reply);

// Reads a 200 reply body as a JSON object; throws JSONError otherwise.
JSONValue parseReplyObject(const std::string& body);

}  // namespace ClaudeAPI

}  // namespace quorvel
