#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/assistant/SecretScan.h"

// What a host's pre-filter sent of its files: the lines that grep picked by the patterns of the
// secret rules (SecretRules), with the line after each ("-A 1"), each as "NAME:N:TEXT" (or
// "NAME-N-TEXT" for the line after), groups apart by "--". Each file's lines are put back in
// their places, every run of lines left out standing as one empty line, and judged as the file
// they came from, by the judge the secret policy gives (secretpolicy::contentKind).
namespace quorvel::FilteredLines {

// What a file's lines, put back, show of secret material: the first kind found.
using Judge = std::function<std::optional<SecretScan::Kind>(std::string_view text)>;

struct Reading {
    // False where the lines cannot be read back: a line names none of the files in turn.
    bool readBack = false;
    std::optional<SecretScan::Kind> secret;
};

// The first secret that the lines grep printed for files (named as grep was given them, in
// that order) hold, each file's lines judged by `judge`; a file whose first line opens as a
// DER key but is cut before it shows what it holds counts as a private key.
Reading firstSecret(std::string_view grepOutput, const std::vector<std::string_view>& files,
                    const Judge& judge);

}  // namespace quorvel::FilteredLines
