#include "support/SecretFixtures.h"

#include <gtest/gtest.h>

#include "core/assistant/SecretForms.h"
#include "platform/ProcessRunner.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"

namespace quorvel::test {

namespace {

// Every key and its public twins, made once, in the forms openssl and ssh-keygen write.
struct Keys {
    std::string openssh, rsaPem, pkcs8Pem, encryptedPem, pkcs1Der, pkcs8Der, ed25519Der, ecDer,
        encryptedDer, publicPem, certificatePem, publicDer, certificateDer, openSSHPublic;
};

const Keys& keys() {
    static const Keys made = [] {
        TempDir dir;
        const std::string script =
            "set -e\n"
            "ssh-keygen -q -t ed25519 -N '' -C '' -f ed\n"
            "openssl genrsa -traditional -out rsa.pem 1024 2>/dev/null\n"
            "openssl genpkey -algorithm ed25519 -out p8.pem\n"
            "openssl rsa -in rsa.pem -traditional -aes128 -passout pass:x -out enc.pem "
            "2>/dev/null\n"
            "openssl rsa -in rsa.pem -traditional -outform DER -out rsa.der 2>/dev/null\n"
            "openssl pkcs8 -topk8 -nocrypt -in rsa.pem -outform DER -out p8.der\n"
            "openssl pkey -in p8.pem -outform DER -out ed.der\n"
            "openssl ecparam -name prime256v1 -genkey -noout -outform DER -out ec.der\n"
            "openssl pkcs8 -topk8 -in rsa.pem -v2 aes-128-cbc -passout pass:x -outform DER "
            "-out enc.der\n"
            "openssl pkey -in p8.pem -pubout -out pub.pem\n"
            "openssl pkey -in p8.pem -pubout -outform DER -out pub.der\n"
            "openssl req -x509 -key p8.pem -subj /CN=plain -days 1 -out cert.pem\n"
            "openssl x509 -in cert.pem -outform DER -out cert.der\n";
        const auto result =
            ProcessRunner::run("/bin/sh", {"-c", "cd '" + dir.path().string() + "' && " + script},
                               CancellationToken());
        EXPECT_EQ(result.status, 0) << result.standardError;
        auto file = [&](const char* name) { return readFile(dir / name); };
        return Keys{file("ed"),       file("rsa.pem"), file("p8.pem"),   file("enc.pem"),
                    file("rsa.der"),  file("p8.der"),  file("ed.der"),   file("ec.der"),
                    file("enc.der"),  file("pub.pem"), file("cert.pem"), file("pub.der"),
                    file("cert.der"), file("ed.pub")};
    }();
    return made;
}

// A key's body: its lines between the marker lines.
std::string bodyOf(const std::string& key) {
    const auto first = key.find('\n') + 1;
    return key.substr(first, key.rfind("-----END") - first);
}

// A token of a form, from bytes its tail takes, and the same opening with too short a tail.
std::pair<std::string, std::string> tokenOf(const SecretForms::TokenShape& shape) {
    const std::string_view set = shape.tailPattern.substr(1, shape.tailPattern.size() - 2);
    auto inSet = [&](char c) {
        for (std::size_t i = 0; i < set.size(); ++i) {
            if (i + 2 < set.size() && set[i + 1] == '-') {
                if (c >= set[i] && c <= set[i + 2]) return true;
                i += 2;
            } else if (set[i] == c) {
                return true;
            }
        }
        return false;
    };
    std::string tail;
    const std::string_view candidates = "Q7xK2mB9pZ4vL8cN3wR6tY5hJ1dF0sAaE";
    for (std::size_t i = 0; tail.size() < shape.least && i < 1000; ++i)
        if (const char c = candidates[i % candidates.size()]; inSet(c)) tail += c;
    const std::string prefix(shape.prefix);
    return {prefix + tail, "the opening " + prefix + tail.substr(0, 3) + " alone"};
}

std::vector<SecretFixture> makeFixtures() {
    const Keys& k = keys();
    const std::string plainLines = "Some notes on the deployment.\nnothing to see here\n";
    std::vector<SecretFixture> fixtures = {
        {"private key block", "OpenSSH key", k.openssh, k.openSSHPublic},
        {"private key block", "RSA key, PEM", k.rsaPem, k.publicPem},
        {"private key block", "PKCS#8 key, PEM", k.pkcs8Pem, k.certificatePem},
        {"private key block", "encrypted RSA key, PEM", k.encryptedPem, k.certificatePem},
        {"private key block", "PGP key block",
         "-----BEGIN PGP PRIVATE KEY "
         "BLOCK-----\n\nlQOYBGXz1ZcBCAC7u5jR7l0Tg3vKc8yZ9oN2mQ4pW1xF6sH8dJ3kL5aE0rT7uYiO\n"
         "9bN4vC2xZ8mQ1wE6rT5yU3iO7pA0sD9fG2hJ4kL6zX8cV1bN3mQ5wE7rT9yU2iO\n"
         "=Ab3x\n-----END PGP PRIVATE KEY BLOCK-----\n",
         "-----BEGIN PGP SIGNATURE-----\n\niQEzBAEBCAAdFiEE\n=Ab3x\n-----END PGP SIGNATURE-----\n"},
        {"key body", "OpenSSH key without its marker lines", bodyOf(k.openssh), plainLines},
        {"key body", "RSA key without its marker lines", bodyOf(k.rsaPem), plainLines},
        {"PuTTY key", "PuTTY key, version 3",
         "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: eddsa-key\n"
         "Public-Lines: 2\nAAAAC3NzaC1lZDI1NTE5AAAAIEf6hDtvI5Hx0pRcXqfD0UHt7kD3N2vGJyqz\nb1QW\n"
         "Private-Lines: 1\nAAAAIFjE8hwBpIv6rJ0nYxCy2UXa3tYTj2t9gGfp6yqW3lLm\n"
         "Private-MAC: 0a1b2c3d\n",
         "---- BEGIN SSH2 PUBLIC KEY ----\nComment: \"eddsa-key\"\n"
         "AAAAC3NzaC1lZDI1NTE5AAAAIEf6hDtvI5Hx0pRcXqfD0UHt7kD3N2vGJyqz\n"
         "---- END SSH2 PUBLIC KEY ----\n"},
        {"PuTTY key", "PuTTY key, version 2",
         "PuTTY-User-Key-File-2: ssh-rsa\r\nEncryption: none\r\nComment: rsa-key\r\n"
         "Public-Lines: 1\r\nAAAAB3NzaC1yc2EAAAABJQAAAIEAhLm7\r\nPrivate-Lines: 2\r\n"
         "AAAAgFXz8Wq1Rj2vC7bN4mK9pL3xZ6yT0hG5dF8sA1eW2qR7uI4oP\r\nAAAA\r\n"
         "Private-MAC: 8d2f\r\n",
         plainLines},
        {"binary key", "RSA key, PKCS#1 DER", k.pkcs1Der, k.publicDer},
        {"binary key", "RSA key, PKCS#8 DER", k.pkcs8Der, k.certificateDer},
        {"binary key", "Ed25519 key, PKCS#8 DER", k.ed25519Der, k.publicDer},
        {"binary key", "EC key, SEC 1 DER", k.ecDer, k.certificateDer},
        {"binary key", "encrypted RSA key, PKCS#8 DER", k.encryptedDer, k.certificateDer},
        {"web key", "Ed25519 web key",
         R"({"kty":"OKP","crv":"Ed25519","d":"nWGxne_9WmC6hEr0kuwsxERJxWl7MmkZcDusAxyuf2A",)"
         R"("x":"11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo"})"
         "\n",
         R"({"kty":"OKP","crv":"Ed25519","x":"11qYAYKxCrfVS_7TyWQHOg7hcvPapiMlrwIaaPcHURo"})"
         "\n"},
        {"web key", "RSA web key, members sorted",
         "{\n  \"d\": \"X4cTteJY_gn4FYPsXB8rdXix5vwsg1FLN5E3EaG6RJoVH-HLLKD9M7dx5oo7GURknchnrRweUk"
         "C7hT5fJLM0WbFAKNLWY2vv7B6NqXSzUvxT0_YSfqijwp3RTzlBaCxWp4doFk5N2o8Gy_nHNKroADIkJ46pRUo"
         "hsXywbReAdYaMwFs9tv8d_cPVY3i07a3t8MN6TNwm0dSawm9v47UiCl3Sk5ZiG7xojPLu4sbg1U2jx4IBTNBz"
         "nbJSzFHK66jT8bgkuqsk0GjskDJk19Z4qwjwbsnn4j2WBii3RL-Us2lGVkY8fkFzme1z0HbIkfz0Y6mqnOYtq"
         "c0X4jfcKoAC8Q\",\n  \"e\": \"AQAB\",\n  \"kty\": \"RSA\",\n  \"n\": \"ofgWCuLjybRlzo0"
         "tZWJjNiuSfb4p4fAkd_wWJcyQoTbji9k0l8W26mPddxHmfHQp-Vaw-4qPCJrcS2mJPMEzP1Pt0Bm4d4QlL-y"
         "RT-SFd2lZS-pCgNMsD1W_YpRPEwOWvG6b32690r2jZ47soMZo9wGzjb_7OMg0LOL-bSf63kpaSHSXndS5z5r"
         "exMdbBYUsLA9e-KXBdQOS-UTo7WTBEMa2R2CapHg665xsmtdVMTBQY4uDZlxvb3qCo5ZwKh9kG4LT6_I5Ihl"
         "Jp7MVN\"\n}\n",
         "{\n  \"e\": \"AQAB\",\n  \"kty\": \"RSA\",\n  \"n\": \"ofgWCuLjybRlzo0tZWJjNiuSfb4p4f"
         "Akd_wWJcyQoTbji9k0l8W26mPddxHmfHQp-Vaw-4qPCJrcS2mJPMEzP1Pt0Bm4d4QlL-yRT-SFd2lZS\"\n}\n"},
        {"web key", "symmetric web key",
         R"({"keys": [{"kty": "oct", "alg": "HS256", "k": )"
         R"("AyM1SysPpbyDfgZld3umj1qzKObwVMkoqQ-EstJQLr_T-1qS0gZH75aKtMN3Yj0iPS4hcgUuTwjAzZr1Z9CAow"}]})"
         "\n",
         R"({"keys": [{"kty": "oct", "alg": "HS256", "kid": "2024-01"}]})"
         "\n"},
        {"web token", "JSON web token",
         "token eyJhbGciOiJSUzI1NiIsImtpZCI6IiJ9.eyJpc3MiOiJrdWJlcm5ldGVzIn0.c2lnbmF0dXJl\n",
         "the eyJ of a JSON text\n"},
        {"web token", "docker configuration kept as base64",
         "data:\n  .dockerconfigjson: eyJhdXRocyI6eyJyLmlvIjp7ImF1dGgiOiJZbTlpT25Oak"
         "NtVjBMWEJoYzNNPSJ9fX0=\n",
         "data:\n  config.json: e30=\n"},
        {"bearer token", "bearer token", "use Bearer abcDEF123456789xyz for the API\n",
         "use a bearer token for the API\n"},
        {"authorization", "basic authorization",
         "Authorization: Basic ZGVwbG95OnMzY3IzdC1wYXNzd29yZA==\n",
         "Authorization: Basic $CREDENTIALS\n"},
        {"password in a URL", "git remote with a password",
         "[remote \"origin\"]\n\turl = https://deploy:gh0stPass9@git.example.com/app.git\n",
         "[remote \"origin\"]\n\turl = https://git.example.com/app.git\n"},
        {"secret setting", "environment file",
         "HOME=/srv/app\nDB_PASSWORD=hunter22-Prod\nLOG_LEVEL=info\n",
         "HOME=/srv/app\nPASSWORD_MIN_LENGTH=8\nLOG_LEVEL=info\n"},
        {"secret setting", "JSON credentials",
         "{\"client_id\": \"app\", \"client_secret\": \"Zx81kQ2mTTp4-live\"}\n",
         "{\"client_id\": \"app\", \"client_secret\": \"<your secret>\"}\n"},
        {"secret setting", "YAML block value",
         "stringData:\n  password: |\n    hunter22-block\n  user: x\n",
         "stringData:\n  password: |\n    <password>\n  user: x\n"},
        {"secret setting", "docker login",
         "{\n  \"auths\": {\n    \"registry.example.com\": {\n      \"auth\": "
         "\"ZGVwbG95OnMzY3IzdC1wYXNz\"\n    }\n  }\n}\n",
         "{\n  \"auths\": {},\n  \"credsStore\": \"desktop\"\n}\n"},
        {"netrc", ".netrc over several lines",
         "machine api.example.com\n  login deploy\n\n  password s3cr3t-Netrc\n",
         "machine learning notes\n  login page design\n"},
        {"pgpass", ".pgpass", "db.example.com:5432:app:appuser:Pg-S3cret\n",
         "db.example.com:5432 is where the app database listens\n"},
        {"password hash", "shadow line",
         "root:$6$rounds=5000$saltsalt$abcdefghijklmnopqrstuvwxyz012345:19000:0:99999:7:::\n",
         "root:x:0:0:root:/root:/bin/bash\n"},
        {"encoded key", "kubeconfig with the key as base64",
         "users:\n- name: admin\n  user:\n    client-key-data: "
         "LS0tLS1CRUdJTiBFQyBQUklWQVRFIEtFWS0tLS0tCk1IY0NBUUVFSUh6dlc5ditnUHd4Tkt6b3BkUTgxaWJV"
         "STM5T3ZQeDkyK2s5cE9SOGpwWXVvQW9HQ0NxR1NNNDkKQXdFSG9VUURRZ0FFQ0gyalhXNUdBR24vbVd1SzNT"
         "TjRjUFArNUJjZzlLTFVxTTVYZXlSNFFEeGNCTXpuVk10MQp1MytFQm9XM245WFlnbWFTQ1NoSEh6djFTT3V6"
         "a3dsWDZ3PT0KLS0tLS1FTkQgRUMgUFJJVkFURSBLRVktLS0tLQo=\n",
         "users:\n- name: admin\n  user:\n    client-certificate-data: "
         "LS0tLS1CRUdJTiBDRVJUSUZJQ0FURS0tLS0tCk1JSUJzekNDQVZtZ0F3SUJBZ0lVSgotLS0tLUVORCBDRVJU"
         "SUZJQ0FURS0tLS0tCg==\n"},
        {"encoded key", "DER key as base64 in a setting",
         "{\"data\": \"MIICeAIBADANBgkqhkiG9w0BAQEFAASCAmIwggJeAgEAAoGBANnOVy8G+Hxa+tdC\"}\n",
         "{\"data\": \"plain words in a setting\"}\n"},
        {"dump", "xxd dump of a key",
         "00000000: 2d2d 2d2d 2d42 4547 494e 204f 5045 4e53  -----BEGIN OPENS\n"
         "00000010: 5348 2050 5249 5641 5445 204b 4559 2d2d  SH PRIVATE KEY--\n"
         "00000020: 2d2d 2d0a 6233 426c 626e 4e7a 6143 3172  ---.b3BlbnNzaC1r\n"
         "00000030: 5a58 6b74 646a 4541 4141 4141 4247 3576  ZXktdjEAAAAABG5v\n"
         "00000040: 626d 5541 4141 4145 626d 3975 5a51 4141  bmUAAAAEbm9uZQAA\n"
         "00000050: 4141 4141 4141 4142 4141 4141 4d77 4141  AAAAAAABAAAAMwAA\n",
         "00000000: 6865 6c6c 6f0a                           hello.\n"},
    };
    for (const auto& shape : SecretForms::tokenShapes()) {
        auto [token, plain] = tokenOf(shape);
        fixtures.push_back({"token " + std::string(shape.prefix), "token " + token,
                            "key " + token + "\n", plain + "\n"});
    }
    return fixtures;
}

}  // namespace

const std::vector<SecretFixture>& secretFixtures() {
    static const std::vector<SecretFixture> fixtures = makeFixtures();
    return fixtures;
}

std::string plainLog(std::size_t bytes) {
    const std::string block =
        "Dec 15 10:37:01 web-1 sshd[812]: Accepted publickey for admin from 10.0.0.7 port 51234\n"
        "Dec 15 10:37:02 web-1 systemd[1]: Started Session 4 of User admin.\n"
        "Dec 15 10:37:05 web-1 nginx[990]: 10.0.0.9 - - \"GET /api/v1/users?page=2 HTTP/1.1\" "
        "200 5120\n"
        "Dec 15 10:38:00 web-1 CRON[1201]: (root) CMD (cd / && run-parts --report "
        "/etc/cron.hourly)\n";
    std::string text;
    while (text.size() < bytes) text += block;
    return text;
}

}  // namespace quorvel::test
