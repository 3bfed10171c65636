#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// What the shell integration reports at each prompt and at each command it starts. VTE shows
// no prompt marks of its own, so they travel as the terminal's current-file report (OSC 6),
// a file URI under /quorvel-shell/:
//   prompt/<shell>/<history>/<comments>/<pid>-<count>   the shell is about to read a new line
//   command                                             the shell read a line and runs it
// <shell> names the shell as the integration found it. <history> is "-" when the shell does
// no history expansion, "!" when it expands with the usual characters (!, ^ and # for the
// comment that stops it), and "x" when it uses others. <comments> is "c" when a "#" at a
// word's start begins a comment in what is typed, "-" when it is a plain character, and "x"
// when another character does that. The count makes every prompt's report differ from the
// last, which the terminal would otherwise not pass on. An older integration sent no
// <comments>: the mark then does not tell.
struct ShellPromptMark {
    enum class Kind { prompt, command };
    enum class HistoryExpansion { off, usual, otherCharacters };
    enum class Comments { on, off, otherCharacter, unknown };

    Kind kind = Kind::prompt;
    // The shell's name, such as "bash"; empty for a command mark.
    std::string shell;
    HistoryExpansion history = HistoryExpansion::off;
    Comments comments = Comments::unknown;

    // Absent for any other report, which is no mark.
    static std::optional<ShellPromptMark> parse(std::string_view uri);

    bool operator==(const ShellPromptMark&) const = default;
};

}  // namespace quorvel
