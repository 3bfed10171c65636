#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Quoting for paths typed into a terminal as if by the user, for the shell that reads them. On
// top of the shell quoting rule, every control character (and every byte that is not UTF-8)
// is written as an escape that shell reads ($'\n' in bash, \n in fish), so no byte of a file
// name acts as a key on the shell's line; a shell without such escapes is given no such name.
class TypedPathQuoting {
  public:
    // How a shell reads quoted words typed into it.
    enum class Reader {
        ansiC,  // bash, zsh and the Korn shells: single quotes, and $'…' for control characters
        plain,  // dash and any other sh, or a shell not known: single quotes alone
        fish,   // single quotes knowing \' and \\, and \n or \xHH outside them
    };
    // The reader of the shell with this name or path ("bash", "/usr/bin/fish").
    static Reader readerOf(std::string_view shell);

    // One word for the shell's line; absent where that shell can't be given the path as typed
    // (a control character for a plain sh). Words without control characters follow the shell
    // quoting rule, also in fish.
    static std::optional<std::string> quoted(std::string_view path, Reader reader);

    // The quoted paths, each followed by one blank; no Return. Absent as above.
    static std::optional<std::string> typedText(const std::vector<std::string>& paths,
                                                Reader reader);
};

}  // namespace quorvel
