#pragma once

#include <optional>
#include <string_view>
#include <vector>

// What a host's pre-filter sent of its files: the lines that grep picked by the patterns of the
// secret rules (SecretRules), with the line after each ("-A 1"), each as "NAME:N:TEXT" (or
// "NAME-N-TEXT" for the line after), groups apart by "--". Each file's lines are put back in
// their places, every run of lines left out standing as one empty line, and scanned for secret
// material (SecretScan) as the file it came from.
namespace quorvel::FilteredLines {

// Whether the lines that grep printed for files (named as grep was given them, in that order)
// hold secret material; none where they cannot be read back (a line that names none of the
// files in turn).
std::optional<bool> holdSecret(std::string_view grepOutput,
                               const std::vector<std::string_view>& files);

}  // namespace quorvel::FilteredLines
