#include <gtest/gtest.h>

#include <string>

#include "core/assistant/SecretScan.h"

namespace quorvel {
namespace {

using Kind = SecretScan::Kind;

// Throw-away key material: the scan reads the shape, not the numbers.
const std::string kBody =
    "MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun\n"
    "VTLw7onLRnrq0/IzW7yWR7QkrmBL7jTKEn5u+qKhbwKfBstIs+bMY2Zkp18gnTxK\n";
const std::string kOpenSSHBody =
    "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
    "QyNTUxOQAAACAtupz4/PGdzdAjXQ5OXVJjaRtMXASnMayXRcZP8LEsgQAAAIjJEaOCyRGj\n";

// What leaves for the service: each secret replaced by a marker that names it, and nothing
// else touched.
TEST(SecretScanTest, ReplacesEverySecretWithAMarkerThatNamesIt) {
    struct Case {
        std::string text;
        std::string redacted;
    };
    const Case cases[] = {
        // Keys: whole, cut at either end, indented, quoted in JSON, as a diff shows them, and
        // base64-encoded in a kubeconfig.
        {"-----BEGIN RSA PRIVATE KEY-----\n" + kBody + "-----END RSA PRIVATE KEY-----\nok",
         "[redacted private key]\nok"},
        {"-----BEGIN OPENSSH PRIVATE KEY-----\n" + kOpenSSHBody, "[redacted private key]\n"},
        {kBody + "-----END RSA PRIVATE KEY-----\n", "[redacted private key]\n"},
        {"key: |\n    -----BEGIN EC PRIVATE KEY-----\n    "
         "MHcCAQEEIIrYSSNQFaA2Hwf1duRSxKtLYX5CB04fSeQ6tF1aY/PuoAoGCCqGSM49\n"
         "done",
         "key: |\n    [redacted private key]\ndone"},
        {R"({"type": "service_account", "private_key": "-----BEGIN PRIVATE KEY-----\nMIIEvQ)"
         R"(IBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----\n", "client_id": "1"})",
         R"({"type": "service_account", "private_key": "[redacted private key]", "client_id": "1"})"},
        {"diff --git a/deploy b/deploy\n+-----BEGIN OPENSSH PRIVATE KEY-----\n+" +
             kOpenSSHBody.substr(0, 70) + "\n+-----END OPENSSH PRIVATE KEY-----\n",
         "diff --git a/deploy b/deploy\n+[redacted private key]\n"},
        {"    " + kOpenSSHBody, "    [redacted private key]\n"},
        {"    client-key-data: LS0tLS1CRUdJTiBFQyBQUklWQVRFIEtFWS0tLS0tCk1IY0NBUUVFSUlyWVNTTlFGYU"
         "EySHdmMWR1UlN4S3RMCi0tLS0tRU5EIEVDIFBSSVZBVEUgS0VZLS0tLS0K\n",
         "    client-key-data: [redacted private key]\n"},
        // Well-known token forms, wherever they stand.
        {"aws_access_key_id = AKIAIOSFODNN7EXAMPLE\n"
         "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\n",
         "aws_access_key_id = [redacted cloud access key]\n"
         "aws_secret_access_key = [redacted cloud access key]\n"},
        {"key sk-ant-api03-AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcdef in a note",
         "key [redacted Anthropic API key] in a note"},
        {"    token: eyJhbGciOiJSUzI1NiIsImtpZCI6IiJ9.eyJpc3MiOiJrdWJlcm5ldGVzIn0.c2lnbmF0dXJl\n",
         "    token: [redacted access token]\n"},
        {"curl -H \"Authorization: Bearer abcDEF123456789xyz\" https://api.example.com",
         "curl -H \"Authorization: Bearer [redacted access token]\" https://api.example.com"},
        {"origin\thttps://bob:gh0stpass@git.example.com/repo.git (fetch)",
         "origin\thttps://bob:[redacted password]@git.example.com/repo.git (fetch)"},
        {"{\"auths\": {\"r.io\": {\"auth\": \"cm9ib3Q6czNjcmV0cGFzcw==\"}}}",
         "{\"auths\": {\"r.io\": {\"auth\": \"[redacted password]\"}}}"},
        // Password files under any name.
        {"machine api.example.com login me password pa55word\nmachine b\n  password hunter22",
         "machine api.example.com login me password [redacted password]\nmachine b\n"
         "  password [redacted password]"},
        {"db.example.com:5432:app:appuser:Pg-S3cret\n"
         "root:$6$rounds=5000$saltsalt$abcdefghijklmnopqrstuvwxyz012345:19000:0:99999:7:::\n",
         "db.example.com:5432:app:appuser:[redacted password]\n"
         "root:[redacted password]:19000:0:99999:7:::\n"},
        // An environment dump or a .env file: only the names that look secret.
        {"HOME=/root\nGITHUB_TOKEN=ghp_abcdefghijklmnopqrstuvwxyz0123456789\n"
         "DB_PASSWORD=hunter2 with spaces\nexport APP_SECRET='s3cr3t!'\n"
         "declare -x STRIPE_API_KEY=\"rk_test_123456\"\nPWD=/root\nMAX_TOKENS=4096\n",
         "HOME=/root\nGITHUB_TOKEN=[redacted access token]\nDB_PASSWORD=[redacted password]\n"
         "export APP_SECRET='[redacted secret]'\ndeclare -x STRIPE_API_KEY=\"[redacted secret]\"\n"
         "PWD=/root\nMAX_TOKENS=4096\n"},
        {"mysql --user=app --password=hunter22 -e 'select 1'",
         "mysql --user=app --password=[redacted password] -e 'select 1'"},
        {"AWS_SECRET_ACCESS_KEY=/K7MDENG/bPxRfiCYEXAMPLEKEYwJalrXUtnFEMI",
         "AWS_SECRET_ACCESS_KEY=[redacted cloud access key]"},
    };
    for (const auto& c : cases) EXPECT_EQ(SecretScan::redacted(c.text), c.redacted) << c.text;
}

// Near misses stay as they are: the words in prose, public material, hashes and ids, names
// that only look secret, and values that hold no secret.
TEST(SecretScanTest, LeavesNearMissesAlone) {
    const std::string texts[] = {
        "This host keeps PRIVATE data in /srv; the private key lives in the keyring.",
        "-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE4yGlM9nRIp+SLGQwwvg\n"
        "-----END PUBLIC KEY-----",
        "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUJ\n-----END CERTIFICATE-----",
        "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIC26nPj88Z3N0CNdDk5dUmNpG0xcBKcxrJdFxk test@host",
        "    client-certificate-data: LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCk1JSUJzekNDQVZtZ0F3SU"
        "JBZ0lVSgotLS0tLUVORCBDRVJUSUZJQ0FURS0tLS0tCg==",
        "commit 3f2a9c1e8b7d6a5f4e3d2c1b0a9f8e7d6c5b4a39\ndeadbeef cafe 0x1f2e",
        "password is stored in the keyring\nUse a bearer token from the console.",
        "token: null\nPassword: (none)\npassword=$DB_PASSWORD\nPASSWORD_MIN_LENGTH=8",
        "TOKEN_EXPIRY=3600\nGIT_ASKPASS=/usr/lib/git-core/git-gui--askpass\n"
        "GOOGLE_APPLICATION_CREDENTIALS=/etc/gcp/key.json",
        "mysqldump --password=PASSWORD\n{\"max_tokens\": 1024, \"auth\": \"required\"}",
        "{\"NextToken\": \"eyJhYmMiOiJkZWYifQ==\"}\nhttp://user@host:8080/path",
        "AKIAIOSFODNN7EXAMPLEX and task-ant-api03-AbCdEfGhIjKlMnOpQrStUvWxYz",
    };
    for (const auto& text : texts) EXPECT_EQ(SecretScan::find(text), SecretScan::find("")) << text;
}

TEST(SecretScanTest, ReportsEachKindOnceInOrder) {
    const std::string text =
        "DB_PASSWORD=hunter22\n-----BEGIN PRIVATE KEY-----\n" + kBody + "ADMIN_PASSWORD=x0x0x0x0\n";
    const auto findings = SecretScan::find(text);
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(text.substr(findings[0].begin, findings[0].end - findings[0].begin), "hunter22");
    EXPECT_EQ(SecretScan::kindsOf(findings), (std::vector<Kind>{Kind::password, Kind::privateKey}));
    // The cut key ends where its body ends: the line after it is not part of it.
    EXPECT_EQ(findings[2].kind, Kind::password);
}

}  // namespace
}  // namespace quorvel
