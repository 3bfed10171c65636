#pragma once

#include <optional>
#include <string>

namespace quorvel {

// The AI service's API key in the keychain: one item per account, marked with the
// program's own service text. Every call goes to the keychain and blocks until it answers,
// so callers outside the settings window read the key from a worker task. Failures of the
// keychain itself throw KeychainError; nothing is ever kept in a file instead.

inline constexpr const char* kAPIKeyService = "com.dravo.quorvel";
inline constexpr const char* kAPIKeyAccount = "anthropic-api-key";

// Nothing when no key is stored or the stored bytes are not UTF-8.
std::optional<std::string> readAPIKey(const std::string& account = kAPIKeyAccount);
// Replaces the stored key, or adds it; an empty key is stored as an empty secret.
void saveAPIKey(const std::string& key, const std::string& account = kAPIKeyAccount);
// Deleting a key that is not stored does nothing.
void deleteAPIKey(const std::string& account = kAPIKeyAccount);

}  // namespace quorvel
