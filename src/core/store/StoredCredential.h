#pragma once

#include <string>

namespace quorvel {

// One saved login as the program sees it. The password is never part of the value; it is
// fetched on demand with credentialPassword.
struct StoredCredential {
    std::string id;  // the item's persistent reference in the keychain
    std::string account;
    std::string server;  // empty when the item has none
    std::string label;   // empty when the item has none

    bool operator==(const StoredCredential&) const = default;
};

}  // namespace quorvel
