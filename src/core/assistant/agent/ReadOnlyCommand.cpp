#include "core/assistant/agent/ReadOnlyCommand.h"

#include <algorithm>

#include "core/assistant/agent/CommandAssignments.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ProgramRules.h"

namespace quorvel {

namespace {

// Every word as the shell passes it, the program's name too, must be one that only reads.
bool segmentOnlyReads(const CommandSegment& segment) {
    if (!segment.command || !segmentAssignmentsAreHarmless(segment)) return false;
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
