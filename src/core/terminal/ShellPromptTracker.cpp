#include "core/terminal/ShellPromptTracker.h"

#include <algorithm>

#include "core/terminal/TypedCommandCheck.h"

namespace quorvel {

namespace {

// Keys that leave an empty prompt empty. Ctrl+L: a line editor redraws the screen and its
// line as they stand; in line mode it is a character like any other, which the shell reads
// as the start of its command. Ctrl+D on an empty line: the shell ends, or, told to ignore
// it, stays at the same empty prompt.
constexpr std::string_view kRedrawOrEnd = "\x0c\x04";
constexpr std::string_view kEnd = "\x04";

// Return, a line feed, and Ctrl+C (which makes a line editor drop its line and the terminal
// flush what waits in its queue) all leave no text behind on the line.
bool endsLine(char c) { return c == '\r' || c == '\n' || c == '\x03'; }

}  // namespace

void ShellPromptTracker::marked(const ShellPromptMark& mark) {
    if (mark.kind == ShellPromptMark::Kind::command) {
        // The program's own command keeps its standing until the prompt after it.
        phase_ = Phase::command;
        lineTouched_ = false;
        lineEnded_ = false;
        return;
    }
    programCommand_ = false;
    // Text typed ahead while the last command ran is what the new line starts with. A second
    // mark with no line ended in between (a shell that marks twice) changes nothing.
    const bool sameLine = phase_ == Phase::prompt && !lineEnded_;
    lineTouched_ = partialLine_ || (sameLine && lineTouched_);
    partialLine_ = false;
    phase_ = Phase::prompt;
    lastPrompt_ = mark;
    lineEnded_ = false;
}

void ShellPromptTracker::inputSent(std::string_view bytes, bool lineBuffered) {
    programCommand_ = false;
    if (phase_ == Phase::prompt && !lineEnded_ && !lineTouched_) {
        const auto keep = lineBuffered ? kEnd : kRedrawOrEnd;
        bytes.remove_prefix(std::min(bytes.find_first_not_of(keep), bytes.size()));
    }
    if (bytes.empty()) return;
    if (phase_ == Phase::prompt && !lineEnded_) {
        lineTouched_ = true;
        std::size_t end = 0;
        while (end < bytes.size() && !endsLine(bytes[end])) ++end;
        if (end == bytes.size()) return;
        lineEnded_ = true;
        // What follows the Return waits for the shell, whatever mode the line editor left.
        followQueue(bytes.substr(end + 1), true);
        return;
    }
    lineTouched_ = true;
    followQueue(bytes, lineBuffered);
}

void ShellPromptTracker::followQueue(std::string_view bytes, bool lineBuffered) {
    if (!lineBuffered) {
        // A reader that takes each key also takes what waited before it.
        partialLine_ = false;
        return;
    }
    for (const char c : bytes) {
        // Ctrl+U kills the line; Ctrl+D hands it on as it stands, adding nothing.
        if (endsLine(c) || c == '\x15')
            partialLine_ = false;
        else if (c != '\x04')
            partialLine_ = true;
    }
}

void ShellPromptTracker::programTypedCommand() { programCommand_ = true; }

void ShellPromptTracker::reset() { *this = ShellPromptTracker(); }

ShellPromptTracker::Line ShellPromptTracker::line() const {
    if (phase_ == Phase::unknown) return Line::unknown;
    // The prompt of a shell whose reading is not known is none the program can type at.
    if (phase_ == Phase::prompt && !TypedCommandCheck::knowsShell(lastPrompt_->shell))
        return Line::unknown;
    if (programCommand_) return Line::programCommand;
    if (phase_ == Phase::prompt && !lineTouched_) return Line::freshPrompt;
    return Line::busy;
}

bool ShellPromptTracker::atPrompt() const { return phase_ == Phase::prompt && !lineEnded_; }

}  // namespace quorvel
