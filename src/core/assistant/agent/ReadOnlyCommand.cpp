#include "core/assistant/agent/ReadOnlyCommand.h"

#include <algorithm>

#include "core/assistant/agent/CommandAssignments.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ProgramRules.h"

namespace quorvel {

namespace {

// The program named by the plain blank-separated words, leading assignments dropped, must be
// one the rules know; then every word as the shell passes it must be one that only reads.
bool segmentOnlyReads(const CommandSegment& segment) {
    if (!segment.command || !segmentAssignmentsAreHarmless(segment)) return false;
    const auto& words = segment.blankWords;
    auto first = std::find_if_not(words.begin(), words.end(), [](const std::string& w) {
        return shelltext::looksLikeAssignment(w);
    });
    if (first == words.end() || !programRule(shelltext::lastPathComponent(*first))) return false;
    return knownEffect(segment.command->name, segment.command->arguments) ==
           ProgramReading::Effect::reads;
}

}  // namespace

bool isReadOnlyCommand(const ParsedCommand& command) {
    if (command.trimmed().empty() || command.hasHiddenText() || command.mentionsEvalOrExec() ||
        command.hasUnsafeRedirection() || command.startsBackgroundJob())
        return false;
    const auto& segments = command.segments();
    return std::all_of(segments.begin(), segments.end(), segmentOnlyReads);
}

bool isReadOnlyCommand(std::string_view command) {
    return isReadOnlyCommand(ParsedCommand(command));
}

}  // namespace quorvel
