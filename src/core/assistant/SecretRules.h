#pragma once

#include <string>
#include <string_view>
#include <vector>

// The forms in which files keep secret material, as data: each rule names the lines that a file
// in its form has and that the secret scan (SecretScan) needs to find it there. A host picks
// those lines out of its files (grep -E in the C locale, with the line after each) before
// anything of a file leaves it, and only they are scanned. A rule's patterns may match lines
// that hold no secret; they must match every line the scan needs.
namespace quorvel::SecretRules {

struct Rule {
    std::string name;
    // POSIX extended regular expressions, read byte by byte.
    std::vector<std::string> lines;
};

const std::vector<Rule>& rules();

const Rule* rule(std::string_view name);

// The patterns of the rules given, or of all rules, each once, as one alternation: the regular
// expressions of C libraries (and so BusyBox's grep) read one expression many times faster than
// a list of them.
std::string hostPattern(const std::vector<const Rule*>& chosen = {});

}  // namespace quorvel::SecretRules
