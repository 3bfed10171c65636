/*
 * Reads a command line once into the forms the approval rules check: the text as sent, the text
 * trimmed of white space at both ends, and the text with every run of white space made one blank.
 * The constructor derives every flag and the segment list from the trimmed text through shelltext.
 * It reads a second segment list from the untrimmed text only when trimming removed more than
 * blanks and tabs.
 */
#include "core/assistant/agent/ParsedCommand.h"

#include <algorithm>
#include <cctype>

#include "base/TrimmedText.h"

namespace quorvel {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\v\f";

bool isWhiteSpace(char c) { return kWhiteSpace.find(c) != std::string_view::npos; }

}  // namespace

// A blank is added only before a later non-white character, and only once result holds text, so
// leading and trailing runs vanish: "  ls \n -l  " gives "ls -l".
std::string normalizedCommandText(std::string_view text) {
    std::string result;
    bool pendingBlank = false;
    for (char c : text) {
        if (isWhiteSpace(c)) {
            pendingBlank = !result.empty();
            continue;
        }
        if (pendingBlank) result.push_back(' ');
        pendingBlank = false;
        result.push_back(c);
    }
    return result;
}

namespace {

// Lowercasing first makes "EVAL " and "Exec " match too; the test is a plain substring search, so
// it also matches inside quotes or at the end of a longer word.
bool containsEvalOrExec(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("eval ") != std::string::npos || lower.find("exec ") != std::string::npos;
}

std::vector<CommandSegment> readSegments(std::string_view text) {
    std::vector<CommandSegment> segments;
    for (auto& piece : shelltext::commandSegments(text)) {
        CommandSegment segment;
        // The command is read from piece before piece is moved into text; in the other order it
        // would read a moved-from string.
        segment.command = shelltext::segmentCommand(piece);
        segment.text = std::move(piece);
        segments.push_back(std::move(segment));
    }
    return segments;
}

}  // namespace

ParsedCommand::ParsedCommand(std::string_view text)
    : text_(text), trimmed_(trimmedText(text, characterIn(kWhiteSpace))) {
    normalized_ = normalizedCommandText(text);
    hiddenText_ = shelltext::hasHiddenCommandText(trimmed_);
    unsafeRedirection_ = shelltext::hasUnsafeRedirection(trimmed_);
    evalOrExec_ = containsEvalOrExec(trimmed_);
    backgroundJob_ = shelltext::startsBackgroundJob(trimmed_);
    segments_ = readSegments(trimmed_);
    // Blanks and tabs are trimmed off each segment anyway; other white space is not.
    if (trimmedText(text, characterIn(" \t")) != trimmed_) segmentsAsSent_ = readSegments(text);
}

// When no second list was read, the sent text differs from the trimmed one only in end blanks and
// tabs, which each segment loses anyway, so segments_ stands for both.
const std::vector<CommandSegment>& ParsedCommand::segmentsAsSent() const {
    return segmentsAsSent_ ? *segmentsAsSent_ : segments_;
}

bool ParsedCommand::isReadable() const {
    // An empty trimmed text is refused first, because all_of over no segments would be true.
    return !trimmed_.empty() && !hiddenText_ &&
           std::all_of(segments_.begin(), segments_.end(),
                       [](const CommandSegment& segment) { return segment.command.has_value(); });
}

}  // namespace quorvel
