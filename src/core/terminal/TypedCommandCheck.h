#pragma once

#include <optional>
#include <string_view>

#include "core/terminal/ShellPromptMark.h"

namespace quorvel {

// Whether an interactive shell reads a typed command line as it is shown: as one whole
// command, its text not changed by history expansion. A line that leaves the shell waiting
// for more (an open quote, a trailing backslash, a here-document, an unfinished list or
// compound command) would take what is typed next as part of it. Each shell is read with its
// own rules and the options its prompt mark reports: zsh takes "#" literally unless told
// otherwise, fish knows escapes in single quotes, dash knows no $'…'. A shell whose rules
// are not known here is not read at all. The reading errs on the strict side: what it cannot
// follow counts as a problem.
class TypedCommandCheck {
  public:
    enum class Problem {
        controlCharacter,   // a tab, line break or other control character: a key, not text
        openQuote,          // a quote, backquote or $( … ) left open
        continuedLine,      // a backslash at the end continues the line
        hereDocument,       // << starts a here-document, whose lines would follow
        unfinishedList,     // ends in |, &&, || or another pipe, which wait for the next command
        openCompound,       // if, case, a loop, a function, [[, braces or parentheses left open
        historyExpansion,   // the shell would replace a "!" (or a leading "^") from its history
        historyCharacters,  // the shell expands history or starts comments with other characters
        refusedSyntax,      // the shell would refuse the line (fish: "$" before no variable name)
        unknownShell,       // a shell whose reading is not known here
    };

    // The shells this check reads: bash, zsh, dash and fish.
    static bool knowsShell(std::string_view shell);

    // Reads the command as the shell of the prompt would, with the options the mark reports.
    static std::optional<Problem> problem(std::string_view command, const ShellPromptMark& prompt);
};

}  // namespace quorvel
