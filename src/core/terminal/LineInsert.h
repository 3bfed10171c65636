#pragma once

#include <string>
#include <string_view>

#include "core/util/AlertText.h"

namespace quorvel {

class TerminalSession;

// Text the program leaves on the terminal's line for the user to finish (a snippet, a
// suggested command): nothing of it runs before the user presses Return. A line break at its
// start or end is never typed. Text of several lines goes as one paste where the program in
// the terminal asked for pastes in one piece; where it would take them as typed keys, each
// line running as it arrives, the user is asked first.
class LineInsert {
  public:
    enum Answer { pasteAndRun = 0, cancel = 1 };

    static void insert(TerminalSession& session, std::string_view text);

    // The text without the white space around it that holds a line break.
    static std::string editableText(std::string_view text);
    static AlertText severalLinesAlert();
};

}  // namespace quorvel
