#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The one quoting rule for every word the program puts into a shell command line.
class ShellQuoting {
  public:
    // The 72 characters that never need quoting: ASCII letters, digits and ._-+/=:@%~
    static std::string_view shellSafeCharacters();

    // True when the word holds any character outside the safe set (every non-ASCII
    // character included). The empty word gives false.
    static bool needsShellQuoting(std::string_view word);

    // The word as exactly one shell argument: '' for the empty word, the word in single
    // quotes (each ' written as '\'') when it needs quoting, otherwise unchanged.
    static std::string quoted(std::string_view word);
    // The word in single quotes whatever it holds: also where a bare "~" would expand (at the
    // start of a word, after an assignment's "=").
    static std::string singleQuoted(std::string_view word);
};

}  // namespace quorvel
