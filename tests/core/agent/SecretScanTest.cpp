#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/assistant/OutputSecrets.h"
#include "core/assistant/SecretScan.h"
#include "core/assistant/agent/AgentTexts.h"
#include "core/assistant/agent/OutputRelease.h"
#include "core/util/Utf8Text.h"
#include "core/util/VisibleCommandText.h"
#include "platform/ProcessRunner.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"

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
        // Code that does hold a value.
        {"    password = \"hunter22\"\nconst apiKey = 'Zx81kQ2mTTp4';\ntoken: \"abc123def456\"",
         "    password = \"[redacted password]\"\nconst apiKey = '[redacted secret]';\n"
         "token: \"[redacted access token]\""},
        // A YAML block scalar: the value is on the lines below.
        {"stringData:\n  password: |\n    hunter22-block\n    second line\n  user: x\n",
         "stringData:\n  password: |\n    [redacted password]\n  user: x\n"},
        // A value longer than any bound is taken whole.
        {"SECRET_KEY=" + std::string(3000, 'k') + "9\nnext", "SECRET_KEY=[redacted secret]\nnext"},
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

// Source code and templates that name a secret without holding one raise no sheet.
TEST(SecretScanTest, LeavesCodeThatNamesASecretWithoutItsValue) {
    const std::string texts[] = {
        "password = getpass.getpass()\ntoken = os.environ[\"GITHUB_TOKEN\"]\n",
        "        self.token = nextchar\n    api_key = settings.API_KEY\n",
        "const password = req.body.password;\ntoken_ = std::move(other.token_);\n",
        "for (const auto& token : running_)\n[server = key, secret = password_,\n",
        "    password: str\ntoken: Optional[str] = None\napiKey: process.env.API_KEY,\n",
        "print(\"Password: %s\" % masked)\nlog.info(\"token: {}\", token)\n",
        "curl -H \"Authorization: Bearer <redacted>\" https://api.example.com\n"
        "Authorization: Bearer $TOKEN\n# Keep Authorization: headers on a redirect.\n",
        // .env.example
        "API_KEY=your-api-key-here\nSECRET_KEY=changeme\nDB_PASSWORD=<password>\n"
        "STRIPE_SECRET_KEY=sk_test_...\nAWS_SECRET_ACCESS_KEY=YOUR_SECRET_ACCESS_KEY\n"
        "GITHUB_TOKEN=xxxxxxxxxxxxxxxx\nJWT_SECRET=\nPASSWORD=password\n",
        "passwd:         files systemd\n# The token: it is checked on each request.\n",
        "magic=\"-----BEGIN PGP PRIVATE KEY BLOCK-----\" priority=\"50\"\n"
        "-----END OPENSSH PRIVATE KEY-----\n",
        "smtp error: the server did not accept the username and\npassword combination.\n",
        "ENTRY_TOKEN=\"$MACHINE_ID\"\n    GRLOG_PASS = 0x04,\n"
        "log_verbose(\"PASS: MessageFormat successful on Select test#1\\n\");\n",
        " *    WGDEVICE_A_PRIVATE_KEY: NLA_EXACT_LEN, len WG_KEY_LEN\n"
        "class server_credentials:public certificate_credentials {\n",
    };
    for (const auto& text : texts) EXPECT_EQ(SecretScan::redacted(text), text);
}

// The files that hold secrets, judged by what they hold whatever they are called: each secret
// in them is found, and nothing of it is left once they are redacted.
TEST(SecretScanTest, FindsTheSecretsOfSecretFiles) {
    struct Case {
        std::string text;
        std::vector<std::string> secrets;
    };
    const Case cases[] = {
        // .netrc, its entries over several lines.
        {"machine api.example.com\n  login deploy\n  password s3cr3t-Netrc\n\n"
         "machine b.example.com login me password an0ther-One\n",
         {"s3cr3t-Netrc", "an0ther-One"}},
        // AWS credentials.
        {"[default]\naws_access_key_id = AKIAZ2EXAMPLE4ABCDEF\n"
         "aws_secret_access_key = 9drTJvcXLB89EXAMPLELB8923FB892xMFI\n"
         "aws_session_token = IQoJb3JpZ2luX2VjEJr//////////wEaCXVzLWVhc3QtMSJHMEU\n"
         "[prod]\naws_access_key_id=ASIAY34FZKBOKMUTVV7A\n",
         {"AKIAZ2EXAMPLE4ABCDEF", "9drTJvcXLB89EXAMPLELB8923FB892xMFI", "IQoJb3JpZ2luX2VjEJr",
          "ASIAY34FZKBOKMUTVV7A"}},
        // A kubeconfig: a key kept as base64, and a token.
        {"users:\n- name: admin\n  user:\n    client-key-data: "
         "LS0tLS1CRUdJTiBFQyBQUklWQVRFIEtFWS0tLS0tCk1IY0NBUUVFSUh6dlc5ditnUHd4Tkt6b3BkUTgxaWJVSTM5"
         "T3ZQeDkyK2s5cE9SOGpwWXVvQW9HQ0NxR1NNNDkKQXdFSG9VUURRZ0FFQ0gyalhXNUdBR24vbVd1SzNTTjRjUFAr"
         "NUJjZzlLTFVxTTVYZXlSNFFEeGNCTXpuVk10MQp1MytFQm9XM245WFlnbWFTQ1NoSEh6djFTT3V6a3dsWDZ3PT0K"
         "LS0tLS1FTkQgRUMgUFJJVkFURSBLRVktLS0tLQo=\n"
         "- name: sa\n  user:\n    token: "
         "kubeconfig-u-abc12:4b8e9c0d1f2a3b4c5d6e7f8091a2b3c4d5e6\n",
         {"LS0tLS1CRUdJTiBFQyBQUklW", "NUJjZzlLTFVxTTVYZXlSNFFE", "4b8e9c0d1f2a3b4c5d6e7f"}},
        // A docker config: "auth" is base64 of user:password.
        {"{\n  \"auths\": {\n    \"registry.example.com\": {\n"
         "      \"auth\": \"ZGVwbG95OnMzY3IzdC1wYXNz\"\n    }\n  },\n  \"credsStore\": "
         "\"desktop\"\n}\n",
         {"ZGVwbG95OnMzY3IzdC1wYXNz"}},
        // A PuTTY key names its private lines.
        {"PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: eddsa-key\n"
         "Public-Lines: 2\nAAAAC3NzaC1lZDI1NTE5AAAAIEf6hDtvI5Hx0pRcXqfD0UHt7kD3N2vGJyqz\nb1QW\n"
         "Private-Lines: 1\nAAAAIFjE8hwBpIv6rJ0nYxCy2UXa3tYTj2t9gGfp6yqW3lLm\n"
         "Private-MAC: 0a1b2c3d\n",
         {"AAAAIFjE8hwBpIv6rJ0nYxCy2UXa3tYTj2t9gGfp6yqW3lLm"}},
        // Keys without their header line: PKCS#1, PKCS#8, encrypted PKCS#8, OpenSSH's own.
        {kBody, {"MIIEowIBAAKCAQEAu1SU1LfV", "VTLw7onLRnrq0/IzW7yWR7Qk"}},
        {"MIICeAIBADANBgkqhkiG9w0BAQEFAASCAmIwggJeAgEAAoGBANnOVy8G+Hxa+tdC\n"
         "wi+P1RCjZjjRATlYXQbSmyURGj8cmXP/ek7nGJPUkfoj2t+j5GYGdNoZe8nb3pW8\n",
         {"MIICeAIBADANBgkqhkiG9w0B", "wi+P1RCjZjjRATlYXQbSmyUR"}},
        {"MIGbMFcGCSqGSIb3DQEFDTBKMCkGCSqGSIb3DQEFDDAcBAjugNuw9fPKXgICCAAw\n"
         "DAYIKoZIhvcNAgkFADAdBglghkgBZQMEASoEEHu+NsL4Fg4Y2UJWEQ7PIWMEQJ49\n",
         {"MIGbMFcGCSqGSIb3DQEFDTBK", "DAYIKoZIhvcNAgkFADAdBglg"}},
        {kOpenSSHBody, {"b3BlbnNzaC1rZXktdjEAAAAA", "QyNTUxOQAAACAtupz4/PGd"}},
        // An age identity, a git credential store.
        {"# created: "
         "2024-01-01\nAGE-SECRET-KEY-1QQPQDFHJ9A8A0Y2ZKRSMUP3DXFW9G5XFDNT8R9CN8DRM6TXWK6ZSKE7H4N\n"
         "https://deploy:ghp_Xk29vQpL0aZr7TmW3cYb8NdEf5GhJs1uRt4o@github.com\n",
         {"QQPQDFHJ9A8A0Y2ZKRSMUP3DXFW9G5X", "ghp_Xk29vQpL0aZr7TmW3cYb8"}},
    };
    for (const auto& c : cases) {
        const auto findings = SecretScan::find(c.text);
        EXPECT_FALSE(findings.empty()) << c.text;
        const auto sent = SecretScan::redacted(c.text, findings);
        for (const auto& secret : c.secrets)
            EXPECT_EQ(sent.find(secret), std::string::npos) << secret << " in\n" << sent;
    }
}

// Whatever surrounds them, the findings are in order, apart and inside the text, and nothing
// of a secret planted in the text is left once it is redacted. The texts are made of the
// pieces that make the scan look closer, and stray bytes.
TEST(SecretScanTest, FindsPlantedSecretsInAnyTextAndKeepsFindingsInOrder) {
    const std::vector<std::string> pieces = {
        "-----BEGIN RSA PRIVATE KEY-----",
        "-----END OPENSSH PRIVATE KEY-----",
        "-----BEGIN CERTIFICATE-----",
        kBody,
        kOpenSSHBody,
        "MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun",
        "password=",
        "token: ",
        "\"auth\": \"",
        "Authorization: Basic ",
        "Bearer ",
        "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.",
        "AKIAIOSFODNN7EXAMPLE",
        "ghp_abcdefghijklmnopqrstuvwxyz0123456789",
        "://user:pa55@",
        "machine h password ",
        "Private-Lines: 2",
        "LS0tLS1CRUdJTiBSU0EgUFJJVkFURSBLRVktLS0tLQo",
        "00000000: 2d2d 2d2d 2d42 4547 494e 204f 5045 4e53  -----BEGIN OPENS",
        "0000000   -   -   -   -   -   B   E   G   I   N",
        " 2d 2d 2d 2d 2d 42 45 47",
        "2d2d2d2d2d424547494e204f50454e5353482050524956415445204b4559",
        "root:$6$salt$abcdefghijklmnopqrstuvwxyz012345:19000",
        "\n",
        "\n",
        "\n",
        " ",
        "\t",
        "\"",
        "'",
        ":",
        "=",
        "==",
        "\\n",
        "-",
        "----",
        "(",
        ")",
        "#",
        "\r\n",
        "é",
        "$HOME",
    };
    // Secrets none of the pieces hold, each on lines of its own, and parts of them that must
    // not be left.
    const std::string body =
        "MIICeAIBADANBgkqhkiG9w0BAQEFAASCAmIwggJeAgEAAoGBANnOVy8G+Hxa+tdC\n"
        "wi+P1RCjZjjRATlYXQbSmyURGj8cmXP/ek7nGJPUkfoj2t+j5GYGdNoZe8nb3pW8\n"
        "/+9dhG6VmTNG5fQuqjlAvqmLaB5lUpEeLDxx/XmW88+yW9chHdDDSUJzxYn9accb\n";
    const std::string openSSHBody =
        "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQAAAAAAAAABAAAAMwAAAAtzc2gtZW\n"
        "QyNTUxOQAAACA31Cmr//Vil52vC40ctZqhXY4l/WT1yK8vpFC2hEf+5QAAAIgm+Xf2Jvl3\n";
    const std::string token = "ghp_Xk29vQpL0aZr7TmW3cYb8NdEf5GhJs1uRt4o";
    const std::string planted[] = {
        "-----BEGIN PRIVATE KEY-----\n" + body + "-----END PRIVATE KEY-----",
        "-----BEGIN OPENSSH PRIVATE KEY-----\n" + openSSHBody,
        body + "-----END PRIVATE KEY-----",
        "GITHUB_TOKEN=" + token,
        // The token as base64.
        "R0lUSFVCX1RPS0VOPWdocF9YazI5dlFwTDBhWnI3VG1XM2NZYjhOZEVmNUdoSnMxdVJ0NG8K",
    };
    const std::string secrets[] = {body.substr(0, 40),   body.substr(70, 40),
                                   body.substr(140, 40), openSSHBody.substr(80, 40),
                                   token.substr(4, 24),  "WdocF9YazI5dlFwTDBhWnI3VG1XM2NZYjhO"};
    std::mt19937 random(45);
    auto noise = [&] {
        std::string text;
        const int count = std::uniform_int_distribution<>(0, 20)(random);
        for (int i = 0; i < count; ++i) {
            if (random() % 8 == 0)
                text.push_back(static_cast<char>(random() % 256));
            else
                text += pieces[random() % pieces.size()];
        }
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text = noise();
        const bool plants = round % 2 == 0;
        if (plants)
            for (const auto& secret : planted) text += "\n" + secret + "\n" + noise();
        // What a command's output is checked with reads it in more ways, with the same rules.
        for (const auto& findings : {SecretScan::find(text), OutputSecrets::find(text)}) {
            std::size_t end = 0;
            for (const auto& finding : findings) {
                ASSERT_LE(end, finding.begin) << text;
                ASSERT_LT(finding.begin, finding.end) << text;
                end = finding.end;
            }
            ASSERT_LE(end, text.size());
            if (!plants) continue;
            const auto sent = SecretScan::redacted(text, findings);
            for (const auto& secret : secrets)
                ASSERT_EQ(sent.find(secret), std::string::npos) << secret << " in\n"
                                                                << text << "\n---\n"
                                                                << sent;
        }
    }
}

// ---- what a read-only program makes of a key ----

std::string folded(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Throw-away keys made for the run, in the three files ssh-keygen writes.
class KeyShapes : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<test::TempDir>();
        const std::vector<std::vector<std::string>> keys = {
            {"ed25519", "-t", "ed25519"},
            {"rsa", "-t", "rsa", "-b", "1024", "-m", "PEM"},
            {"pkcs8", "-t", "rsa", "-b", "1024", "-m", "PKCS8"},
        };
        for (const auto& key : keys) {
            std::vector<std::string> arguments(key.begin() + 1, key.end());
            const auto file = (*folder_ / key.front()).string();
            arguments.insert(arguments.end(), {"-q", "-N", "", "-C", "", "-f", file});
            ASSERT_EQ(ProcessRunner::run("/usr/bin/ssh-keygen", arguments, {}).status, 0);
        }
    }
    static void TearDownTestSuite() { folder_.reset(); }

    // What each command prints with its input, all run by one shell in the folder of the keys.
    static std::vector<std::string> shell(const std::vector<std::string>& commands,
                                          const std::vector<std::string>& inputs = {}) {
        std::string script = "cd '" + folder_->path().string() + "'\n";
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const auto in = folder_->path() / ("in." + std::to_string(i));
            test::writeFile(in, i < inputs.size() ? inputs[i] : "");
            script += "(" + commands[i] + ") < '" + in.string() + "' > out." + std::to_string(i) +
                      " 2>/dev/null\n";
        }
        EXPECT_EQ(ProcessRunner::run("/bin/sh", {"-c", script}, {}).status, 0);
        std::vector<std::string> outputs;
        for (std::size_t i = 0; i < commands.size(); ++i)
            outputs.push_back(test::readFile(folder_->path() / ("out." + std::to_string(i))));
        return outputs;
    }

    // Every 12 bytes in a row of the key's body, in lower case: what a rebuilt text must not
    // hold any of.
    static std::set<std::string> bodyPieces(const std::string& key) {
        std::set<std::string> pieces;
        std::istringstream lines(test::readFile(folder_->path() / key));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("-----")) continue;
            for (std::size_t at = 0; at + 12 <= line.size(); ++at)
                pieces.insert(folded(line.substr(at, 12)));
        }
        return pieces;
    }

    // The first piece of the secret the text holds, or "". The pieces are of one length.
    static std::string firstPieceIn(const std::string& text, const std::set<std::string>& pieces) {
        const std::size_t size = pieces.begin()->size();
        const auto lower = folded(text);
        for (std::size_t at = 0; at + size <= lower.size(); ++at)
            if (pieces.contains(lower.substr(at, size))) return lower.substr(at, size);
        return "";
    }

    static std::unique_ptr<test::TempDir> folder_;
};

std::unique_ptr<test::TempDir> KeyShapes::folder_;

// How a command shows the key, and how the text is turned back into what it showed.
struct Shape {
    const char* shows;
    const char* rebuilds;  // nullptr where no program undoes it
};

// xxd's and hexdump's hex columns, back to bytes; od's cells put together again.
constexpr const char* kXxdBack = "cut -c11-50 | xxd -r -p";
constexpr const char* kXxdIncludeBack = "grep -o '0x[0-9a-f]*' | sed 's/0x//' | xxd -r -p";
constexpr const char* kOdCellsBack = "sed 's/^[0-7]*//' | tr -d ' \\n'";
// od's decimal bytes, one character each.
constexpr const char* kOdDecimalBack = "awk '{for (i = 1; i <= NF; i++) printf \"%c\", $i}'";
constexpr const char* kOdDecimalOffsetBack = "awk '{for (i = 2; i <= NF; i++) printf \"%c\", $i}'";
constexpr const char* kOdWordsBack = "sed 's/^[0-7]*//' | xxd -r -p | dd conv=swab 2>/dev/null";

const Shape kKeyShapes[] = {
    {"cat $key", "cat"},
    {"base64 $key", "base64 -d -i"},
    {"base64 -w0 $key", "base64 -d -i"},
    {"base64 -w 64 $key", "base64 -d -i"},
    {"base32 $key", "base32 -d -i"},
    {"xxd $key", kXxdBack},
    {"xxd $key | head -5", kXxdBack},
    {"xxd $key | tail -n 9", kXxdBack},
    {"xxd -p $key", "xxd -r -p"},
    {"xxd -i $key", kXxdIncludeBack},
    {"xxd -b $key", nullptr},
    {"od -c $key", kOdCellsBack},
    {"od -An -c $key", kOdCellsBack},
    {"od -An -tx1 $key", "xxd -r -p"},
    {"od -x $key", kOdWordsBack},
    {"od -b $key", nullptr},
    {"od $key", nullptr},
    {"od -An -tu1 $key", kOdDecimalBack},
    {"od -tu1 $key", kOdDecimalOffsetBack},
    {"od -An -td1 $key", nullptr},
    {"od -An -ta $key", nullptr},
    {"od -ta $key", nullptr},
    {"od -An -tu2 $key", nullptr},
    {"od -td2 $key", nullptr},
    {"od -An -tu4 $key", nullptr},
    {"od -An -td4 $key", nullptr},
    {"od -An -tu8 $key", nullptr},
    {"od -An -tf4 $key", nullptr},
    {"od -An -tf8 $key", nullptr},
    {"od -tf8 $key", nullptr},
    {"tail -c 760 $key | od -An -tu1", kOdDecimalBack},
    {"hexdump -C $key", "cut -c11-58 | xxd -r -p"},
    {"rev $key", "rev"},
    {"tac $key", "tac"},
    {"tr A-Za-z N-ZA-Mn-za-m < $key", "tr A-Za-z N-ZA-Mn-za-m"},
    {"awk '{print tolower($0)}' $key", "cat"},
    {"sed -n 3,4p $key", "cat"},
    {"grep -v PRIVATE $key", "cat"},
    {"cut -c33- $key", "cat"},
    {"cat -n $key", "cat"},
    {"cat -A $key", "cat"},
    {"grep -n '' $key", "cat"},
    {"grep -H '' $key", "cat"},
    {"sed -n 3,5p $key | base64", "base64 -d -i"},
    {"base64 $key | base64", "base64 -d -i | base64 -d -i"},
    {"awk '{printf \"%s\\\\n\", $0}' $key", "cat"},
};

// Send Redacted sends nothing of the key, whatever read-only program printed it: the text as
// sent, turned back by the program that undoes the shape, holds no 12 bytes of its body.
TEST_F(KeyShapes, RedactionLeavesNothingOfTheKeyInAnyShape) {
    for (const std::string key : {"ed25519", "rsa", "pkcs8"}) {
        const auto pieces = bodyPieces(key);
        ASSERT_GT(pieces.size(), 100u) << key;
        std::vector<std::string> shows;
        std::vector<std::string> rebuilds;
        for (const auto& shape : kKeyShapes) {
            shows.push_back("key=" + key + "; " + shape.shows);
            rebuilds.push_back(shape.rebuilds ? shape.rebuilds : "cat");
        }
        const auto outputs = shell(shows);
        std::vector<std::string> sent;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const auto findings = SecretScan::find(outputs[i]);
            EXPECT_EQ(SecretScan::kindsOf(findings), std::vector<Kind>{Kind::privateKey})
                << key << ": " << shows[i] << "\n"
                << outputs[i].substr(0, 400);
            sent.push_back(SecretScan::redacted(outputs[i], findings));
        }
        const auto rebuiltOutputs = shell(rebuilds, outputs);
        const auto rebuiltSent = shell(rebuilds, sent);
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            EXPECT_EQ(firstPieceIn(sent[i], pieces), "") << key << ": " << shows[i];
            if (!kKeyShapes[i].rebuilds) continue;
            // The shape is undone: what it showed comes back.
            ASSERT_NE(firstPieceIn(rebuiltOutputs[i], pieces), "") << key << ": " << shows[i];
            EXPECT_EQ(firstPieceIn(rebuiltSent[i], pieces), "") << key << ": " << shows[i] << "\n"
                                                                << sent[i].substr(0, 400);
        }
    }
}

// A token put through base64 or a hex dump is the token still.
TEST_F(KeyShapes, RedactionLeavesNothingOfAnEncodedToken) {
    const std::string token = "ghp_Xk29vQpL0aZr7TmW3cYb8NdEf5GhJs1uRt4o";
    const std::string aws = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYzz93kq7Wd";
    const std::string text = "GITHUB_TOKEN=" + token +
                             "\n[default]\naws_secret_access_key = " + aws +
                             "\nregion = eu-west-1\n";
    std::set<std::string> pieces;
    for (const auto& secret : {token, aws})
        for (std::size_t at = 0; at + 12 <= secret.size(); ++at)
            pieces.insert(folded(secret.substr(at, 12)));
    const Shape shapes[] = {
        {"base64", "base64 -d -i"},      {"base64 -w0", "base64 -d -i"},
        {"base32", "base32 -d -i"},      {"xxd", kXxdBack},
        {"xxd -p", "xxd -r -p"},         {"od -c", kOdCellsBack},
        {"od -An -tx1", "xxd -r -p"},    {"base64 -w0 | xxd -p", "xxd -r -p | base64 -d -i"},
        {"od -An -tu1", kOdDecimalBack}, {"od -tu1", kOdDecimalOffsetBack},
    };
    std::vector<std::string> shows;
    std::vector<std::string> rebuilds;
    for (const auto& shape : shapes) {
        shows.push_back(shape.shows);
        rebuilds.push_back(shape.rebuilds);
    }
    const auto outputs = shell(shows, std::vector<std::string>(shows.size(), text));
    std::vector<std::string> sent;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const auto findings = SecretScan::find(outputs[i]);
        EXPECT_FALSE(findings.empty()) << shows[i] << "\n" << outputs[i];
        sent.push_back(SecretScan::redacted(outputs[i], findings));
    }
    const auto rebuiltOutputs = shell(rebuilds, outputs);
    const auto rebuiltSent = shell(rebuilds, sent);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        ASSERT_NE(firstPieceIn(rebuiltOutputs[i], pieces), "") << shows[i];
        EXPECT_EQ(firstPieceIn(rebuiltSent[i], pieces), "") << shows[i] << "\n" << sent[i];
    }
}

// ---- what is sent of a command's output ----

// Secrets people keep side by side in one file, beside a key.
const std::string kAwsKeyID = "AKIAQ7JX2KD4RBW5MZ3N";
const std::string kAwsSecret = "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";
const std::string kGitHubToken = "ghp_R8kT2mV9xQ4bN7wL1zC5yH3dF6gJ0sP4aE2u";
const std::string kNetrcPassword = "Wq7pLm3xRt9v";
const std::string kNetrcEntryPassword = "Bz5nKc8qYw2j";
const std::string kDatabasePassword = "hV4t9Kq2Lz8m";

std::string secretsFile(const std::string& key) {
    return "# deploy notes\n" + key + "[default]\naws_access_key_id = " + kAwsKeyID +
           "\naws_secret_access_key = " + kAwsSecret +
           "\nregion = eu-west-1\nGITHUB_TOKEN=" + kGitHubToken +
           "\nmachine git.example.com login deploy password " + kNetrcPassword +
           "\nmachine backup.example.com\n  login backup\n  password " + kNetrcEntryPassword +
           "\nDB_HOST=db1.internal\nDB_PASSWORD=" + kDatabasePassword + "\n";
}

// Its plain twin: placeholders, code that names a secret, public material.
const std::string kPlainFile =
    "# deploy notes (example)\n"
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIC26nPj88Z3N0CNdDk5dUmNpG0xcBKcxrJdFxk test@host\n"
    "[default]\naws_access_key_id = YOUR_ACCESS_KEY_ID\n"
    "aws_secret_access_key = <your secret key>\nregion = eu-west-1\n"
    "GITHUB_TOKEN=your-token-here\nmachine git.example.com login deploy password changeme\n"
    "DB_HOST=db1.internal\nDB_PASSWORD=$DB_PASSWORD\npassword = getpass.getpass()\n"
    "token = os.environ[\"GITHUB_TOKEN\"]\ncommit 3f2a9c1e8b7d6a5f4e3d2c1b0a9f8e7d6c5b4a39\n";

// Every 8 bytes in a row of each secret, forwards and backwards, as written and in rot13, in
// lower case.
std::set<std::string> piecesOf(const std::vector<std::string>& secrets) {
    std::set<std::string> pieces;
    for (std::string secret : secrets) {
        for (int turn = 0; turn < 4; ++turn) {
            if (turn % 2 == 1) std::reverse(secret.begin(), secret.end());
            if (turn == 2)
                for (auto& c : secret)
                    if (std::isalpha(static_cast<unsigned char>(c)))
                        c = static_cast<char>(((c | 32) - 'a' + 13) % 26 + 'a');
            for (std::size_t at = 0; at + 8 <= secret.size(); ++at)
                pieces.insert(folded(secret.substr(at, 8)));
        }
    }
    return pieces;
}

// How read-only programs print a file, and how the text is turned back into what they printed.
const Shape kFileShapes[] = {
    {"base64 $f", "base64 -d -i"},
    {"cat $f", "cat"},
    {"nl $f", "cat"},
    {"cat -n $f", "cat"},
    {"grep -n . $f", "cat"},
    {"grep -Hn . $f", "cat"},
    {"awk '{print NR\": \"$0}' $f", "cat"},
    {"paste - - < $f", "cat"},
    {"paste -s $f", "cat"},
    {"rev $f", "rev"},
    {"tac $f | rev", "rev"},
    {"grep aws $f | rev", "rev"},
    {"tac $f", "cat"},
    {"sort $f", "cat"},
    {"sed 's/^/> /' $f", "cat"},
    {"column -t $f", "cat"},
    {"cut -c1-16 $f", "cat"},
    {"tr -d '\\n' < $f", "cat"},
    {"tr '\\n' ' ' < $f", "cat"},
    {"awk '{print tolower($0)}' $f", "cat"},
    {"tr A-Za-z N-ZA-Mn-za-m < $f", "tr A-Za-z N-ZA-Mn-za-m"},
    {"sed -n l $f", "cat"},
    {"cat -A $f", "cat"},
    {"xxd $f", kXxdBack},
    {"xxd -p $f", "xxd -r -p"},
    {"xxd -i $f", kXxdIncludeBack},
    {"xxd -b $f", "perl -ne 'print map { chr oct \"0b$_\" } / ([01]{8})(?= )/g'"},
    {"od -b $f", "perl -ne 'print map { chr oct } / ([0-7]{3})(?= |$)/g'"},
    {"od -c $f", kOdCellsBack},
    {"od -x $f", kOdWordsBack},
};

// Send Redacted sends nothing of any secret of the file, whatever a read-only program did to it
// on the way: numbers, names or quote marks before its lines, lines joined, aligned, sorted,
// reversed or glued together, rot13, lower case, dumps and slices. The text as it is sent and
// as the sheet's preview shows it holds no 8 bytes of a secret in any order, nor does the
// text sent once the program that undoes the shape has turned it back.
TEST_F(KeyShapes, RedactionLeavesNothingOfAnySecretWhateverTheCommandDid) {
    const std::string key = test::readFile(folder_->path() / "rsa");
    test::writeFile(folder_->path() / "secrets.txt", secretsFile(key));
    std::vector<std::string> secrets = {kAwsKeyID,      kAwsSecret,          kGitHubToken,
                                        kNetrcPassword, kNetrcEntryPassword, kDatabasePassword};
    std::istringstream lines(key);
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("-----")) secrets.push_back(line);
    const auto pieces = piecesOf(secrets);

    std::vector<std::string> shows;
    std::vector<std::string> rebuilds;
    for (const auto& shape : kFileShapes) {
        shows.push_back("f=secrets.txt; " + std::string(shape.shows));
        rebuilds.push_back(shape.rebuilds);
    }
    const auto outputs = shell(shows);
    std::vector<std::string> sent;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // As the agent hands a command's result over.
        const CheckedOutput checked("exit status 0\n" + outputs[i]);
        EXPECT_TRUE(checked.holdsSecrets()) << shows[i];
        sent.push_back(checked.redacted());
        EXPECT_EQ(firstPieceIn(sent[i], pieces), "") << shows[i] << "\n" << sent[i];
        EXPECT_EQ(firstPieceIn(visibleContentsText(sent[i]), pieces), "") << shows[i];
    }
    const auto rebuiltOutputs = shell(rebuilds, outputs);
    const auto rebuiltSent = shell(rebuilds, sent);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // The shape is undone: what it showed comes back.
        ASSERT_NE(firstPieceIn(rebuiltOutputs[i], pieces), "") << shows[i];
        EXPECT_EQ(firstPieceIn(rebuiltSent[i], pieces), "") << shows[i] << "\n" << sent[i];
    }
}

// Its plain twin put through the same programs asks nothing.
TEST_F(KeyShapes, PlainOutputAsksNothingWhateverTheCommandDid) {
    test::writeFile(folder_->path() / "plain.txt", kPlainFile);
    std::vector<std::string> shows;
    for (const auto& shape : kFileShapes)
        // Cut short, code reads as a setting: "password = getpa".
        if (!std::string_view(shape.shows).starts_with("cut "))
            shows.push_back("f=plain.txt; " + std::string(shape.shows));
    const auto outputs = shell(shows);
    for (std::size_t i = 0; i < outputs.size(); ++i)
        EXPECT_FALSE(CheckedOutput("exit status 0\n" + outputs[i]).holdsSecrets())
            << shows[i] << "\n"
            << OutputSecrets::redacted(outputs[i]);
}

// Output that is no text goes as JSON carries it, each byte that is not text escaped, and a
// key kept as binary (DER, OpenSSH's own format) is found in it and replaced whole.
TEST_F(KeyShapes, OutputThatIsNoTextIsEscapedAndItsKeysReplaced) {
    const auto der =
        shell({"sed '1d;$d' rsa | base64 -d",
               "ssh-keygen -y -f ed25519 >/dev/null && sed '1d;$d' ed25519 | base64 -d"});
    ASSERT_GT(der[0].size(), 500u);
    struct Case {
        std::string output;
        std::string asIs;
        std::string redacted;  // "" when nothing asks
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"head\xff\xfetail\n", "head\\xff\\xfetail\n", ""},
        {"caf\xc3\xa9\0\x1b[0m\x7f"s, "caf\xc3\xa9\\x00\\x1b[0m\\x7f", ""},
        {"\x1b[31mred\x1b\xc3\xa9", "red\xc3\xa9", ""},
        {der[0], "", "[redacted private key]"},
        {"notes\n" + der[0] + "\nmore", "", "notes\n[redacted private key]\nmore"},
        {der[1], "", "[redacted private key]"},
    };
    for (const auto& c : cases) {
        // As the agent hands a command's result over.
        const std::string text = AgentTexts::outputText(c.output);
        const CheckedOutput checked("exit status 0\n" + AgentTexts::formatToolOutput(text, ""));
        EXPECT_TRUE(Utf8Text::isValid(checked.asIs()));
        if (!c.asIs.empty()) {
            EXPECT_EQ(text, c.asIs);
        }
        EXPECT_EQ(checked.holdsSecrets(), !c.redacted.empty()) << checked.asIs();
        if (!c.redacted.empty()) {
            EXPECT_EQ(checked.redacted(), "exit status 0\n" + c.redacted) << checked.asIs();
        }
    }
}

}  // namespace
}  // namespace quorvel
