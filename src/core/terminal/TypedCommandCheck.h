#pragma once

#include <optional>
#include <string_view>

#include "core/terminal/ShellPromptMark.h"

namespace quorvel {

// Whether an interactive shell reads a typed command line as it is shown: as one whole
// command, its text not changed by history expansion. A line that leaves the shell waiting
// for more (an open quote, a trailing backslash, a here-document, an unfinished list or
// compound command) would take what is typed next as part of it. The reading errs on the
// strict side: what it cannot follow counts as a problem.
class TypedCommandCheck {
  public:
    enum class Problem {
        controlCharacter,   // a tab, line break or other control character: a key, not text
        openQuote,          // a quote, backquote or $( … ) left open
        continuedLine,      // a backslash at the end continues the line
        hereDocument,       // << starts a here-document, whose lines would follow
        unfinishedList,     // ends in |, && or ||, which wait for the next command
        openCompound,       // if, case, a loop, [[, braces or parentheses left open
        historyExpansion,   // the shell would replace a "!" (or a leading "^") from its history
        historyCharacters,  // the shell expands history with other characters than ! and ^
    };

    static std::optional<Problem> problem(std::string_view command,
                                          ShellPromptMark::HistoryExpansion history);
};

}  // namespace quorvel
