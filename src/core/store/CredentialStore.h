#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/store/StoredCredential.h"

namespace quorvel {

// Saved SSH logins in the keychain. Only items that this program wrote are ever listed,
// read, replaced or deleted; logins that other programs keep for the same host stay as
// they are. Every call blocks until the keychain answers. Failures of the keychain itself
// throw KeychainError; nothing is ever kept in a file instead.

inline constexpr const char* kCredentialCreator = "QRVL";
inline constexpr const char* kCredentialProtocol = "ssh";

// Every saved login, whatever its host, in the keychain's order.
std::vector<StoredCredential> listStoredCredentials();
// Nothing when the item is gone or its bytes are not UTF-8.
std::optional<std::string> credentialPassword(const StoredCredential& credential);
// Replaces the password and label of the login for server and account, or adds it.
void saveCredential(const std::string& server, const std::string& account,
                    const std::string& password, const std::string& label);
// Deletes the item by its persistent reference; whether there was one to delete.
bool deleteCredential(const std::string& id);

}  // namespace quorvel
