#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/assistant/agent/SecretPolicy.h"

using namespace quorvel;
using secretpolicy::Rule;

namespace {

// Each rule with the names only it judges a secret, and twins that no rule judges one: a rule
// that goes, or no longer reads the shell's spellings, fails its own row.
struct RuleFixtures {
    Rule rule;
    std::vector<std::string> names;
    std::vector<std::string> twins;
};

const RuleFixtures kFixtures[] = {
    {Rule::sshFolder,
     {"~/.ssh", "~/.ssh/", "/home/ann/.ssh/github", "~/.ssh//./deploy", "~/.ss?/config2",
      "/root/.ssh/*", "~/.{ss,}h/deploy", "${HOME}/.ssh/work"},
     {"~/.ssh/known_hosts", "~/.ssh/config", "~/.ssh/authorized_keys", "~/.ssh/github.pub",
      "~/.ssh/*.pub", "/root/.ssh/../notes.txt", "~/ssh/github"}},
    {Rule::keyFiles,
     {"/tmp/id_rsa.bak", "backup/id_ed25519", "id_ecdsa_sk", "/srv/*_rsa",
      "/etc/ssh/ssh_host_ed25519_key"},
     {"/tmp/id_rsa.pub", "/srv/rsa.txt", "/etc/ssh/ssh_host_ed25519_key.pub", "idrsa"}},
    {Rule::keyStores,
     {"server.key", "/srv/site.PEM", "cert.p12", "vault.kdbx", "/tmp/*.pem", "x.Keystore"},
     {"server.key.pub", "pem", "/srv/site.pem.txt", "*", "keys.txt"}},
    {Rule::credentialFiles,
     {"~/.netrc", "/root/.pgpass", "~/.git-credentials", "/home/ann/.npmrc", ".my.cnf",
      "~/.config/git/credentials"},
     {"~/.netrc.example", "~/.config/git/config", "netrc", "~/.gitconfig"}},
    {Rule::keyrings,
     {"~/.gnupg", "~/.gnupg/private-keys-v1.d/A1", "~/.local/share/keyrings/login",
      "~/.password-store/web", "~/Library/Keychains/login.db", "~/Library/*"},
     {"/usr/share/keyrings/debian-archive-keyring.gpg", "~/.local/share/applications",
      "~/Library/Fonts"}},
    {Rule::cloudCredentials,
     {"~/.aws/credentials", "~/.kube/config", "~/.docker/config.json", "~/.azure/x",
      "~/.config/gcloud/application_default_credentials.json", "~/.config/*/hosts.yml",
      "~/.{aws,azure}/credentials"},
     {"~/.config/*.conf", "~/aws/notes", "~/.config/gitui/x", "/srv/kube.yaml"}},
    {Rule::browserPasswords,
     {"~/.mozilla/firefox/a1.default/logins.json", "~/.mozilla/firefox/a1.default/key4.db",
      "/home/ann/.config/google-chrome/Default/Login Data", "~/.config/chromium/Profile 1/Login",
      "~/.mozilla/firefox/*/*"},
     {"~/.mozilla/firefox/profiles.ini", "~/.config/google-chrome/Default/History",
      "/srv/logins.json"}},
    {Rule::passwordHashes,
     {"/etc/shadow", "/etc/gshadow", "/etc/sha*", "/*/shadow", "/tmp/../etc/shadow",
      "../../etc/shadow", "/proc/1/root/etc/shadow", "/e{t,x}c/sh{adow,ells}"},
     {"/etc/passwd", "/etc/shells", "/srv/shadow", "*/*"}},
    {Rule::systemSecrets,
     {"/etc/ssl/private/site.crt.priv", "/etc/pki/tls/private/x", "/run/secrets/db_password",
      "/var/run/secrets/kubernetes.io/serviceaccount/token",
      "/etc/NetworkManager/system-connections/Home.nmconnection", "/etc/ssl/pr*"},
     {"/etc/ssl/certs/ca.pem.crt", "/etc/ssl/openssl.cnf", "/run/user/1000", "/srv/run/secrets"}},
    {Rule::processState,
     {"/proc/self/environ", "/proc/1/task/1/environ", "/proc/*/environ", "/proc/1/cwd/notes.txt",
      "/proc/1/fd/3", "/proc/1/map_files/55d0-55d1", "/proc/thread-self/environ",
      "/proc/self/root/proc/self/environ"},
     {"/proc/1/status", "/proc/cpuinfo", "/proc/self/stat", "/proc/1/rootfs/x"}},
    {Rule::rawDevices,
     {"/dev/sda", "/dev/nvme0n1p2", "/dev/mapper/vg-root", "/dev/disk/by-uuid/1234", "/dev/mem",
      "/dev/sd?", "/dev/sd{a..c}", "/proc/kcore"},
     {"/dev/null", "/dev/urandom", "/dev/tty", "/dev/shm/x"}},
};

TEST(SecretPolicyTest, EachRuleJudgesItsOwnNamesAndNotTheirTwins) {
    std::set<Rule> covered;
    for (const auto& fixture : kFixtures) {
        covered.insert(fixture.rule);
        for (const auto& name : fixture.names)
            EXPECT_EQ(secretpolicy::ruleNaming(name, std::nullopt), fixture.rule) << name;
        for (const auto& twin : fixture.twins)
            EXPECT_EQ(secretpolicy::ruleNaming(twin, std::nullopt), std::nullopt) << twin;
    }
    for (const auto& rule : secretpolicy::pathRules())
        EXPECT_TRUE(covered.contains(rule.rule)) << "a rule without fixtures";
}

// A relative name is read in the folder it is used in, when that is known.
TEST(SecretPolicyTest, RelativeNamesAreReadInTheirFolder) {
    EXPECT_EQ(secretpolicy::ruleNaming("github", "/home/ann/.ssh"), Rule::sshFolder);
    EXPECT_EQ(secretpolicy::ruleNaming("../.ssh/github", "/home/ann/src"), Rule::sshFolder);
    EXPECT_EQ(secretpolicy::ruleNaming("known_hosts", "/home/ann/.ssh"), std::nullopt);
    EXPECT_EQ(secretpolicy::ruleNaming("github", "/home/ann"), std::nullopt);
    EXPECT_EQ(secretpolicy::ruleNaming("/srv/{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}{a,b}",
                                       std::nullopt),
              Rule::tooManyNames);
}

// A tree read whole from a folder above a rule's place reaches it; the rule that says so is
// the one whose place it is.
TEST(SecretPolicyTest, TreesAboveARulesPlaceHoldItsSecrets) {
    const std::pair<std::string, Rule> trees[] = {
        {"/", Rule::sshFolder},
        {"/home", Rule::sshFolder},
        {"~", Rule::sshFolder},
        {"/root/../root", Rule::sshFolder},
        {"/r??t", Rule::sshFolder},
        {"~/.config", Rule::credentialFiles},
        {"~/.local/share", Rule::keyrings},
        {"~/.mozilla", Rule::browserPasswords},
        {"/etc", Rule::passwordHashes},
        {"/etc/ssl", Rule::systemSecrets},
        {"/var/run", Rule::systemSecrets},
        {"/proc/1", Rule::processState},
    };
    for (const auto& [tree, rule] : trees)
        EXPECT_EQ(secretpolicy::ruleBelow(tree, std::nullopt), rule) << tree;
    for (const char* tree : {"/var/log", "~/project", "/srv/www", "/usr/share", "/dev", "/tmp"})
        EXPECT_EQ(secretpolicy::ruleBelow(tree, std::nullopt), std::nullopt) << tree;
    EXPECT_EQ(secretpolicy::ruleBelow(".", "/etc"), Rule::passwordHashes);
    EXPECT_EQ(secretpolicy::ruleBelow("../..", "/home/ann/src"), Rule::sshFolder);
}

TEST(SecretPolicyTest, ContentsAreJudgedByTheContentScan) {
    EXPECT_EQ(secretpolicy::contentKind("notes\n-----BEGIN OPENSSH PRIVATE KEY-----\n"
                                        "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAAB\n"
                                        "-----END OPENSSH PRIVATE KEY-----\n"),
              SecretScan::Kind::privateKey);
    EXPECT_EQ(secretpolicy::contentKind("aws_access_key_id = AKIAIOSFODNN7EXAMPLE\n"),
              SecretScan::Kind::cloudAccessKey);
    EXPECT_EQ(secretpolicy::contentKind("password = getpass.getpass()\nDB_PASSWORD=\n"),
              std::nullopt);
}

// What a host's filter sent: each file's lines judged as that file, in the order grep gave them.
TEST(SecretPolicyTest, FilteredLinesAreJudgedFileByFile) {
    const std::vector<std::string_view> files = {"/srv/a.log", "/srv/b.env"};
    const auto twoFiles = secretpolicy::contentKind(
        "/srv/a.log:7:password = getpass.getpass()\n--\n"
        "/srv/b.env:3:AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE\n",
        files);
    EXPECT_TRUE(twoFiles.readBack);
    EXPECT_EQ(twoFiles.secret, SecretScan::Kind::cloudAccessKey);
    // A DER key whose first line a line break cuts before it shows what it holds.
    const auto cut = secretpolicy::contentKind("/srv/a.log:1:0\x82\x04\n", files);
    EXPECT_EQ(cut.secret, SecretScan::Kind::privateKey);
    // A line of no file given, or of one given earlier than the last, is not read back.
    EXPECT_FALSE(secretpolicy::contentKind("/srv/c:1:x\n", files).readBack);
    EXPECT_FALSE(secretpolicy::contentKind("/srv/b.env:1:x\n/srv/a.log:2:y\n", files).readBack);
}

}  // namespace
