/*
 * Keeps the API key as one keychain secret per account; all three calls reach it through the same
 * service and the same service-and-account attributes.
 */
#include "core/store/APIKeyStore.h"

#include <glib.h>

#include "base/Translation.h"
#include "platform/SecretService.h"

namespace quorvel {

namespace {

const SecretService& apiKeyService() {
    // Made once, on first use.
    static const SecretService service("com.dravo.quorvel.APIKey", {"service", "account"});
    return service;
}

SecretService::Attributes query(const std::string& account) {
    return {{"service", kAPIKeyService}, {"account", account}};
}

}  // namespace

std::optional<std::string> readAPIKey(const std::string& account) {
    auto secret = apiKeyService().lookup(query(account));
    if (!secret || !g_utf8_validate(secret->data(), static_cast<gssize>(secret->size()), nullptr))
        return std::nullopt;
    return secret;
}

void saveAPIKey(const std::string& key, const std::string& account) {
    // The item's label names the account, so keys of different accounts read apart in the
    // keychain.
    apiKeyService().store(query(account), compose(_("Quorvel API key (%1)"), {account}), key);
}

void deleteAPIKey(const std::string& account) { apiKeyService().clear(query(account)); }

}  // namespace quorvel
