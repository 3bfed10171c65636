#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/SecretScan.h"

namespace quorvel {

// Secret material in text that leaves for the AI service (a command's output, a file read, the
// screen), as the programs that print what they read turn it on the way.
//
// What makes the output wait for the user: what the secret scan finds in the text as it stands;
// in its lines as they were before a line number, a file name or a quote mark was put in front
// of them (nl, cat -n, grep -n, grep -H, awk's NR), before tabs joined them (paste) or blanks
// aligned them (column -t); in the text backwards (rev, tac | rev); and binary key material
// (DER, OpenSSH's own format) in bytes that are no text.
//
// What Send Redacted replaces is wider, so that nothing of a secret leaves beside what asked:
// what the scan finds in the text turned by rot13; a value after a secret's name whatever
// stands around the two (code, or text that tr -d '\n' glued to them); the word after a .netrc
// "password" wherever its line was taken; every line shaped like a key's body where sort
// scattered them; and each secret found, wherever else in the text it stands: forwards or
// backwards, in rot13, in any letter case, whole or in pieces of 8 characters and more.
namespace OutputSecrets {

// Every secret in text, in order and none overlapping another: empty when nothing asks.
std::vector<SecretScan::Finding> find(std::string_view text);

// The text with every secret replaced; the text itself when it holds none.
std::string redacted(std::string_view text);

}  // namespace OutputSecrets

}  // namespace quorvel
