#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "core/store/APIKeyStore.h"
#include "core/store/CredentialStore.h"
#include "platform/KeychainError.h"
#include "platform/SecretService.h"

// Runs under tests/support/with-keyring.sh: a throw-away gnome-keyring in a private D-Bus
// session, never the user's own keyring.

using namespace quorvel;

namespace {

const std::vector<std::string> kLoginAttributes{"protocol", "server", "account", "creator"};

// The same attributes under another program's schema.
SecretService otherProgram() { return SecretService("org.example.OtherProgram", kLoginAttributes); }
SecretService ourLogins() { return SecretService("com.dravo.quorvel.SSHLogin", kLoginAttributes); }
SecretService ourAPIKeys() {
    return SecretService("com.dravo.quorvel.APIKey", {"service", "account"});
}

void removeAll(const SecretService& service) {
    for (const auto& item : service.search({})) service.removeAt(item.objectPath);
}

class KeychainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        removeAll(ourLogins());
        removeAll(ourAPIKeys());
        removeAll(otherProgram());
    }
};

std::vector<StoredCredential> sorted(std::vector<StoredCredential> list) {
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.server + a.account < b.server + b.account;
    });
    return list;
}

}  // namespace

TEST_F(KeychainTest, APIKeyIsAddedReplacedAndDeleted) {
    EXPECT_EQ(readAPIKey(), std::nullopt);
    saveAPIKey("sk-ant-first");
    EXPECT_EQ(readAPIKey(), "sk-ant-first");
    saveAPIKey("sk-ant-second");
    EXPECT_EQ(readAPIKey(), "sk-ant-second");
    auto items = ourAPIKeys().search({});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].attributes, (SecretService::Attributes{{"service", "com.dravo.quorvel"},
                                                              {"account", "anthropic-api-key"}}));
    EXPECT_EQ(readAPIKey("another-account"), std::nullopt);

    deleteAPIKey();
    EXPECT_EQ(readAPIKey(), std::nullopt);
    EXPECT_NO_THROW(deleteAPIKey());
    EXPECT_TRUE(ourAPIKeys().search({}).empty());
}

TEST_F(KeychainTest, APIKeyEdgeValues) {
    saveAPIKey("");
    EXPECT_EQ(readAPIKey(), "");
    ourAPIKeys().store({{"service", "com.dravo.quorvel"}, {"account", "anthropic-api-key"}}, "raw",
                       std::string("\xff\xfe", 2));
    EXPECT_EQ(readAPIKey(), std::nullopt);
    EXPECT_EQ(ourAPIKeys().search({}).size(), 1u);
}

TEST_F(KeychainTest, APIKeyCanBeReadFromAWorkerThread) {
    saveAPIKey("sk-ant-worker");
    auto read = std::async(std::launch::async, [] { return readAPIKey(); });
    EXPECT_EQ(read.get(), "sk-ant-worker");
}

TEST_F(KeychainTest, LoginsAreListedReplacedAndDeletedByReference) {
    EXPECT_TRUE(listStoredCredentials().empty());
    saveCredential("db.example.com", "alice", "pw-a", "alice on db");
    saveCredential("db.example.com", "bob", "pw-b", "bob on db");
    saveCredential("db.example.com", "alice", "pw-a2", "alice again");

    auto list = sorted(listStoredCredentials());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].account, "alice");
    EXPECT_EQ(list[0].server, "db.example.com");
    EXPECT_EQ(list[0].label, "alice again");
    EXPECT_EQ(list[1].account, "bob");
    EXPECT_FALSE(list[0].id.empty());
    EXPECT_NE(list[0].id, list[1].id);
    EXPECT_EQ(credentialPassword(list[0]), "pw-a2");
    EXPECT_EQ(credentialPassword(list[1]), "pw-b");

    EXPECT_TRUE(deleteCredential(list[0].id));
    EXPECT_FALSE(deleteCredential(list[0].id));
    EXPECT_EQ(credentialPassword(list[0]), std::nullopt);
    EXPECT_EQ(listStoredCredentials(), (std::vector<StoredCredential>{list[1]}));
}

TEST_F(KeychainTest, AnotherProgramsLoginIsNeitherListedNorTouched) {
    SecretService::Attributes same{{"protocol", "ssh"},
                                   {"server", "db.example.com"},
                                   {"account", "alice"},
                                   {"creator", "QRVL"}};
    otherProgram().store(same, "theirs", "their-password");
    auto theirs = otherProgram().search({});
    ASSERT_EQ(theirs.size(), 1u);

    EXPECT_TRUE(listStoredCredentials().empty());
    saveCredential("db.example.com", "alice", "our-password", "ours");
    auto ours = listStoredCredentials();
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_NE(ours[0].id, theirs[0].objectPath);
    EXPECT_EQ(credentialPassword(ours[0]), "our-password");
    EXPECT_EQ(otherProgram().lookup(same), "their-password");
    EXPECT_EQ(otherProgram().search({})[0].label, "theirs");

    // A reference to their item reads and deletes nothing.
    StoredCredential forged{theirs[0].objectPath, "alice", "db.example.com", "theirs"};
    EXPECT_EQ(credentialPassword(forged), std::nullopt);
    EXPECT_FALSE(deleteCredential(forged.id));
    EXPECT_EQ(otherProgram().search({}).size(), 1u);
}

TEST_F(KeychainTest, ListedItemsNeedAnAccountButNotAServer) {
    ourLogins().store({{"protocol", "ssh"}, {"server", "no-account.example"}, {"creator", "QRVL"}},
                      "x", "p1");
    ourLogins().store({{"protocol", "ssh"}, {"account", "carol"}, {"creator", "QRVL"}}, "", "p2");
    auto list = listStoredCredentials();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].account, "carol");
    EXPECT_EQ(list[0].server, "");
    EXPECT_EQ(list[0].label, "");
    EXPECT_EQ(credentialPassword(list[0]), "p2");
}
