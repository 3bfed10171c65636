#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// What the shell integration reports at each prompt and at each command it starts. VTE shows
// no prompt marks of its own, so they travel as the terminal's current-file report (OSC 6),
// a file URI under /quorvel-shell/:
//   prompt/<shell>/<history>/<pid>-<count>   the shell is about to read a new command line
//   command                                  the shell read a command line and runs it
// <history> is "-" when the shell does no history expansion, "!" when it expands with the
// usual characters (! and ^), and "x" when it uses others. The count makes every prompt's
// report differ from the last, which the terminal would otherwise not pass on.
struct ShellPromptMark {
    enum class Kind { prompt, command };
    enum class HistoryExpansion { off, usual, otherCharacters };

    Kind kind = Kind::prompt;
    // "bash" or "zsh"; empty for a command mark.
    std::string shell;
    HistoryExpansion history = HistoryExpansion::off;

    // Absent for any other report, which is no mark.
    static std::optional<ShellPromptMark> parse(std::string_view uri);

    bool operator==(const ShellPromptMark&) const = default;
};

}  // namespace quorvel
