#pragma once

#include <optional>
#include <string_view>

#include "core/terminal/ShellPromptMark.h"

namespace quorvel {

// What the program can know of the terminal's line: whether the shell waits at a prompt with
// nothing typed on it. Only a shell that marks its prompts (the shell integration) tells; the
// tracker follows those marks and every byte the terminal sent to the program since, so it
// never calls a line empty that may hold text, also text typed ahead while a command ran.
// Main thread only.
class ShellPromptTracker {
  public:
    enum class Line {
        unknown,         // no marks, or those of a shell whose reading is not known
        freshPrompt,     // the shell waits at a prompt, and nothing was typed since
        programCommand,  // a command the program typed at a fresh prompt runs; nothing else typed
        busy,            // a command runs, or the line holds text
    };

    void marked(const ShellPromptMark& mark);
    // Bytes the terminal sent to the program: keys, pastes, and what the program typed.
    // lineBuffered tells whether the terminal was in line mode at that moment, where a reader
    // gets text only once its line is ended; otherwise the reader takes each byte at once.
    void inputSent(std::string_view bytes, bool lineBuffered);
    // The program typed a command and Return at a fresh prompt (the bytes went to inputSent).
    void programTypedCommand();
    // A new child, or none: nothing is known of its line.
    void reset();

    Line line() const;
    // The shell shows its own prompt and is reading a command line, empty or not.
    bool atPrompt() const;
    // The last prompt's mark; absent before the first one.
    const std::optional<ShellPromptMark>& lastPrompt() const { return lastPrompt_; }

  private:
    enum class Phase { unknown, prompt, command };
    void followQueue(std::string_view bytes, bool lineBuffered);

    Phase phase_ = Phase::unknown;
    std::optional<ShellPromptMark> lastPrompt_;
    // Input since the last mark reached the line being edited.
    bool lineTouched_ = false;
    // The line was ended (Return, or Ctrl+C) since the last prompt mark: what follows waits
    // for the shell's next read.
    bool lineEnded_ = false;
    // Text waits in the terminal's queue without a line end: the next reader gets it first.
    bool partialLine_ = false;
    bool programCommand_ = false;
};

}  // namespace quorvel
