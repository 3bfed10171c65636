#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Secret material in text that is about to leave for the AI service (command output, a file
// read, the screen), or that a file holds, whatever command or file name produced it: private
// keys (PEM, PKCS#8, OpenSSH, PGP and PuTTY blocks, also cut off, indented, quoted, prefixed
// as in a diff or by grep, without their markers, reversed or in rot13, and keys kept as
// base64 or DER), well-known token forms (cloud access keys, the Anthropic key, GitHub,
// GitLab, Slack, npm and PyPI tokens, JSON web tokens, bearer credentials), passwords in
// .netrc, .pgpass and shadow lines and in URLs, and assignments whose name looks secret
// (DB_PASSWORD=…, "client_secret": …, token: … in a kubeconfig, an environment dump, a docker
// login's "auth"). What base64, base32, hex and the dumps of xxd, od and hexdump encode is
// decoded and scanned in turn, two levels deep. Code that names a secret without holding one
// (a call, a reference, a placeholder) is no finding. One pass, linear in the length of the
// text.
namespace SecretScan {

enum class Kind { privateKey, cloudAccessKey, anthropicKey, accessToken, password, secret };

// One secret: its kind and the bytes [begin, end) it takes in the text.
struct Finding {
    Kind kind;
    std::size_t begin;
    std::size_t end;
    bool operator==(const Finding&) const = default;
};

// Every secret in text, in order, none overlapping another.
std::vector<Finding> find(std::string_view text);

// Findings in order, those that overlap made one; a private key takes in what lies inside it.
std::vector<Finding> merged(std::vector<Finding> findings);

// The text with each finding replaced by its marker.
std::string redacted(std::string_view text, const std::vector<Finding>& findings);
// The text with every secret replaced; the text itself when it holds none.
std::string redacted(std::string_view text);

// The kinds found, each once, in the order of their first finding.
std::vector<Kind> kindsOf(const std::vector<Finding>& findings);

// What the model reads in place of a secret: "[redacted private key]".
std::string marker(Kind kind);
// What the model reads of a kind in a sentence: "private key".
std::string modelName(Kind kind);
// The kind as the user reads it, marked for translation but not translated: "Private key".
const char* userName(Kind kind);

}  // namespace SecretScan

}  // namespace quorvel
