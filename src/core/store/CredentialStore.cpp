/*
 * Maps the keychain's SSH login items to StoredCredential values. Every item is tagged with
 * kCredentialCreator and the list searches by that tag alone; later reads and deletes go through
 * the item's object path, which listStoredCredentials hands out as the credential's id.
 */
#include "core/store/CredentialStore.h"

#include <glib.h>

#include "platform/SecretService.h"

namespace quorvel {

namespace {

const SecretService& loginService() {
    static const SecretService service("com.dravo.quorvel.SSHLogin",
                                       {"protocol", "server", "account", "creator"});
    return service;
}

std::string attributeOr(const SecretService::Attributes& attributes, const std::string& name) {
    auto it = attributes.find(name);
    // A missing server attribute reads as an empty string.
    return it == attributes.end() ? std::string() : it->second;
}

// An item without an account cannot be filled in, so it is left out.
std::optional<StoredCredential> credentialFrom(const SecretService::Item& item) {
    // at() below cannot throw, since the account key was just checked.
    if (item.objectPath.empty() || !item.attributes.contains("account")) return std::nullopt;
    return StoredCredential{item.objectPath, item.attributes.at("account"),
                            attributeOr(item.attributes, "server"), item.label};
}

}  // namespace

std::vector<StoredCredential> listStoredCredentials() {
    std::vector<StoredCredential> result;
    for (const auto& item : loginService().search({{"creator", kCredentialCreator}}))
        if (auto credential = credentialFrom(item)) result.push_back(std::move(*credential));
    return result;
}

std::optional<std::string> credentialPassword(const StoredCredential& credential) {
    // The password is fetched by object path, not by attributes, so it reaches exactly the listed
    // item.
    auto secret = loginService().secretAt(credential.id);
    if (!secret || !g_utf8_validate(secret->data(), static_cast<gssize>(secret->size()), nullptr))
        return std::nullopt;
    return secret;
}

void saveCredential(const std::string& server, const std::string& account,
                    const std::string& password, const std::string& label) {
    // These four attributes, creator tag included, are what listStoredCredentials later finds the
    // item by.
    loginService().store({{"protocol", kCredentialProtocol},
                          {"server", server},
                          {"account", account},
                          {"creator", kCredentialCreator}},
                         label, password);
}

bool deleteCredential(const std::string& id) { return loginService().removeAt(id); }

}  // namespace quorvel
