#include "core/assistant/agent/ReadOnlyCommand.h"

#include <algorithm>

#include "core/assistant/agent/CommandAssignments.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ProgramRules.h"

namespace quorvel {

namespace {

using Kind = WaitReason::Kind;

// Every word as the shell passes it, the program's name too, must be one that only reads.
bool segmentOnlyReads(const CommandSegment& segment) {
    if (!segment.command || !segmentAssignmentsAreHarmless(segment)) return false;
    return knownEffect(segment.command->name, segment.command->arguments) ==
           ProgramReading::Effect::reads;
}

}  // namespace

std::optional<WaitReason> whyNotReadOnly(const ParsedCommand& command) {
    if (command.trimmed().empty()) return WaitReason::of(Kind::notReadOnly, command.text());
    if (command.hasHiddenText()) {
        const bool control = std::any_of(command.trimmed().begin(), command.trimmed().end(),
                                         [](char c) {
                                             const auto byte = static_cast<unsigned char>(c);
                                             return (byte < 0x20 && c != '\t') || byte == 0x7f;
                                         });
        return WaitReason::of(control ? Kind::controlCharacters : Kind::hiddenText);
    }
    if (command.hasUnsafeRedirection()) return WaitReason::of(Kind::writesOutput);
    if (command.startsBackgroundJob()) return WaitReason::of(Kind::background);
    if (command.mentionsEvalOrExec()) return WaitReason::of(Kind::notReadOnly, command.trimmed());
    for (const auto& segment : command.segments())
        if (!segmentOnlyReads(segment)) return WaitReason::of(Kind::notReadOnly, segment.text);
    return std::nullopt;
}

bool isReadOnlyCommand(const ParsedCommand& command) { return !whyNotReadOnly(command); }

bool isReadOnlyCommand(std::string_view command) {
    return isReadOnlyCommand(ParsedCommand(command));
}

}  // namespace quorvel
