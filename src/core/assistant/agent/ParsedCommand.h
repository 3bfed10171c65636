#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/agent/ShellCommandText.h"

namespace quorvel {

// Every run of white space (line breaks included) made one blank, then trimmed: the form in
// which a command is tested against the catastrophic patterns.
std::string normalizedCommandText(std::string_view command);

// One command between the list and pipe operators.
struct CommandSegment {
    std::string text;  // trimmed of blanks and tabs
    // The words as the shell passes them (quotes removed, redirections and leading
    // assignments aside); none when the segment holds something that reading does not follow.
    // Every rule that asks which program runs reads it here.
    std::optional<shelltext::SegmentCommand> command;
};

// A command line read once, as the shell reads it, for every approval rule. The shell is not
// run: the reading only has to be at least as strict as the shell, so what it cannot follow
// is marked as such.
class ParsedCommand {
  public:
    explicit ParsedCommand(std::string_view text);

    // The text as the model sent it.
    const std::string& text() const { return text_; }
    // White space and line breaks trimmed from both ends: the text the shell-reading rules see.
    const std::string& trimmed() const { return trimmed_; }
    // Every run of white space made one blank, then trimmed.
    const std::string& normalized() const { return normalized_; }

    // Command substitution, parameter or arithmetic expansion, process substitution, a line
    // break or another control character in the trimmed text.
    bool hasHiddenText() const { return hiddenText_; }
    // Output redirected to anything but /dev/null or a descriptor, in the trimmed text.
    bool hasUnsafeRedirection() const { return unsafeRedirection_; }
    // "eval " or "exec " anywhere, in any letter case.
    bool mentionsEvalOrExec() const { return evalOrExec_; }
    // A command put in the background with "&", which would outlive the run.
    bool startsBackgroundJob() const { return backgroundJob_; }

    // The segments of the trimmed text.
    const std::vector<CommandSegment>& segments() const { return segments_; }
    // The segments of the text as sent. They differ from segments() only when the text starts
    // or ends with white space other than blanks and tabs, which then sticks to a word.
    const std::vector<CommandSegment>& segmentsAsSent() const;

    // Every segment could be read as the shell reads it, and nothing is hidden from the rules.
    bool isReadable() const;

  private:
    std::string text_;
    std::string trimmed_;
    std::string normalized_;
    bool hiddenText_ = false;
    bool unsafeRedirection_ = false;
    bool evalOrExec_ = false;
    bool backgroundJob_ = false;
    std::vector<CommandSegment> segments_;
    std::optional<std::vector<CommandSegment>> segmentsAsSent_;
};

}  // namespace quorvel
