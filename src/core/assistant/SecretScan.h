#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Secret material in text that is about to leave for the AI service (command output, a file
// read, the screen), whatever command or file name produced it: private keys (PEM, OpenSSH,
// PGP and PuTTY blocks, also cut off, indented, quoted or prefixed as in a diff, and base64
// encoded as kubeconfigs keep them), well-known token forms (cloud access keys, the Anthropic
// key, GitHub, GitLab and Slack tokens, JSON web tokens, bearer credentials), passwords in
// .netrc lines and URLs, and assignments whose name looks secret (DB_PASSWORD=…,
// "client_secret": …, token: … in a kubeconfig, an environment dump). Pure and linear in the
// length of the text.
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
