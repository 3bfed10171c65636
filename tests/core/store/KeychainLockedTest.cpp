#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <functional>

#include "core/store/APIKeyStore.h"
#include "core/store/CredentialStore.h"
#include "platform/KeychainError.h"

// Runs under tests/support/with-keyring.sh. Locking is one-way here (unlocking needs a
// prompt that has no display to show on), so this case has a keyring of its own.

using namespace quorvel;

namespace {

void lockDefaultCollection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    EXPECT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
}

}  // namespace

TEST(KeychainLockedTest, ALockedKeychainIsReportedNotReadAsEmpty) {
    saveAPIKey("sk-ant-locked");
    saveCredential("db.example.com", "alice", "pw", "alice");
    auto stored = listStoredCredentials();
    ASSERT_EQ(stored.size(), 1u);
    lockDefaultCollection();

    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"readAPIKey", [] { readAPIKey(); }},
        {"saveAPIKey", [] { saveAPIKey("sk-ant-other"); }},
        {"deleteAPIKey", [] { deleteAPIKey(); }},
        {"listStoredCredentials", [] { listStoredCredentials(); }},
        {"credentialPassword", [&] { credentialPassword(stored[0]); }},
        {"saveCredential", [] { saveCredential("db.example.com", "alice", "pw2", "alice"); }},
        {"deleteCredential", [&] { deleteCredential(stored[0].id); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << " reported success on a locked keychain";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error.kind(), KeychainError::Kind::locked) << name;
            EXPECT_STREQ(error.what(), "The keyring is locked. Unlock it and try again.") << name;
        }
    }
}
