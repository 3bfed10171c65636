#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Quoting for paths typed into a terminal as if by the user. On top of the shell quoting
// rule, every control character (and every byte that is not UTF-8) is written as an ANSI-C
// escape ($'\n', $'\x1b'), so no byte of a file name acts as a key on the shell's line.
class TypedPathQuoting {
  public:
    // One word for the shell's line. Words without control characters follow the shell
    // quoting rule unchanged.
    static std::string quoted(std::string_view path);

    // The quoted paths, each followed by one blank; no Return.
    static std::string typedText(const std::vector<std::string>& paths);

    // Whether quoted() needs an ANSI-C escape for the path.
    static bool needsEscapes(std::string_view path);
    // Whether the shell at this path reads ANSI-C escapes. dash and other plain sh shells
    // don't: they would take $'\n' for a dollar sign and the letters, and so another path.
    static bool shellReadsEscapes(std::string_view shellPath);
};

}  // namespace quorvel
