#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/store/APIKeyStore.h"
#include "core/store/CredentialStore.h"
#include "platform/KeychainError.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

// Runs with DBUS_SESSION_BUS_ADDRESS pointing at no bus, so no Secret Service can answer.

using namespace quorvel;

TEST(KeychainUnavailableTest, EveryCallFailsWithAClearMessageAndNothingLandsInAFile) {
    test::TempDir home;
    test::ScopedEnvironment variables;
    variables.set("HOME", home.path());
    variables.set("XDG_DATA_HOME", home / "data");
    variables.set("XDG_CONFIG_HOME", home / "config");

    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"readAPIKey", [] { readAPIKey(); }},
        {"saveAPIKey", [] { saveAPIKey("sk-ant-secret"); }},
        {"deleteAPIKey", [] { deleteAPIKey(); }},
        {"listStoredCredentials", [] { listStoredCredentials(); }},
        {"credentialPassword",
         [] {
             credentialPassword({"/org/freedesktop/secrets/collection/login/1", "a", "s", ""});
         }},
        {"saveCredential", [] { saveCredential("db.example.com", "alice", "pw-secret", "label"); }},
        {"deleteCredential",
         [] { deleteCredential("/org/freedesktop/secrets/collection/login/1"); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << " reported success without a keychain";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error.kind(), KeychainError::Kind::unavailable) << name;
            EXPECT_STREQ(error.what(),
                         "The keyring isn’t available: no Secret Service (such as GNOME Keyring) "
                         "is running.")
                << name;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}
