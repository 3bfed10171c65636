#include "core/assistant/agent/ReadOnlyCommand.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ProgramRules.h"

namespace quorvel {

namespace {

// The program's rule over its arguments as plain texts.
bool plainRuleAllows(std::string_view program, const std::vector<std::string>& arguments) {
    const ProgramRule* rule = programRule(program);
    if (!rule) return false;
    switch (rule->readOnly) {
        case ProgramRule::ReadOnly::never:
            return false;
        case ProgramRule::ReadOnly::always:
            return !rule->writesWith || !rule->writesWith(arguments);
        case ProgramRule::ReadOnly::byFirstArgument:
            if (arguments.empty()) return rule->readOnlyFirstArguments.empty();
            return rule->readOnlyFirstArguments.contains(arguments.front());
    }
    return false;
}

// The segment as blank-separated words, leading assignments dropped.
bool blankWordsAllow(const CommandSegment& segment) {
    const auto& words = segment.blankWords;
    auto first = std::find_if_not(words.begin(), words.end(), [](const std::string& w) {
        return shelltext::looksLikeAssignment(w);
    });
    if (first == words.end()) return false;
    return plainRuleAllows(shelltext::lastPathComponent(*first),
                           std::vector<std::string>(first + 1, words.end()));
}

bool argumentsStayReadOnly(std::string_view program, const ArgumentWords& arguments) {
    const ProgramRule* rule = programRule(program);
    if (!rule || !rule->staysReadOnly) return true;
    return std::none_of(arguments.begin(), arguments.end(), shelltext::isUnreadable) &&
           rule->staysReadOnly(arguments);
}

// The same rules over the words the shell really passes (quotes removed, split at tabs too),
// then the finer rules for programs that can also write or run something. A command that
// reaches another host or starts another program is never read-only.
bool shellWordsAllow(const CommandSegment& segment) {
    if (!segment.command) return false;
    const auto& command = *segment.command;
    std::vector<std::string> texts;
    for (const auto& word : command.arguments) texts.push_back(word.text);
    return plainRuleAllows(command.name, texts) &&
           argumentsStayReadOnly(command.name, command.arguments) &&
           !mayLeaveTheProgram(command.name, command.arguments);
}

}  // namespace

bool isReadOnlyCommand(const ParsedCommand& command) {
    if (command.trimmed().empty() || command.hasHiddenText() || command.mentionsEvalOrExec() ||
        command.hasUnsafeRedirection() || command.startsBackgroundJob())
        return false;
    const auto& segments = command.segments();
    return std::all_of(segments.begin(), segments.end(), [](const CommandSegment& segment) {
        return blankWordsAllow(segment) && shellWordsAllow(segment);
    });
}

bool isReadOnlyCommand(std::string_view command) {
    return isReadOnlyCommand(ParsedCommand(command));
}

}  // namespace quorvel
