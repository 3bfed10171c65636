#include "core/assistant/agent/UnaskedRun.h"

#include <algorithm>

#include "HostScripts.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/ProgramOptions.h"
#include "core/assistant/agent/ProgramReading.h"
#include "core/assistant/agent/ProgramRules.h"
#include "core/assistant/agent/UnaskedGuards.h"
#include "core/ssh/HostScript.h"

namespace quorvel::UnaskedRun {

namespace {

// git's own options that the rules let come before its subcommand, as a case pattern; none of
// them takes a value.
std::string leadingOptionsPattern() {
    std::string pattern;
    for (const auto& option : programRule("git")->leadingOptions)
        if (option.vouched)
            for (const auto& name : option.names) pattern += (pattern.empty() ? "" : "|") + name;
    return pattern;
}

// Whether a segment, read as the shell reads it (quotes and escapes in the program's name
// too), runs the program; a segment that reading cannot follow may.
bool anySegmentRuns(const ParsedCommand& command, std::string_view program) {
    for (const auto* segments : {&command.segments(), &command.segmentsAsSent()})
        for (const auto& segment : *segments)
            if (!segment.command || segment.command->name == program) return true;
    return false;
}

// A segment that runs git named by its path, in a form that shows diffs: the prelude's wrapper
// cannot ask that git to leave the repository's diff programs out.
bool runsGitByPathWithDiffs(const ParsedCommand& command) {
    for (const auto* segments : {&command.segments(), &command.segmentsAsSent()})
        for (const auto& segment : *segments) {
            if (!segment.command || segment.command->name != "git" ||
                segment.command->program.text.find('/') == std::string::npos)
                continue;
            const auto& arguments = segment.command->arguments;
            const auto at =
                reading::skipLeadingOptions(programRule("git")->leadingOptions, arguments);
            if (!at || *at >= arguments.size() ||
                options::isOneOf(arguments[*at].text, {"diff", "log", "show", "whatchanged",
                                                       "reflog", "stash", "blame"}))
                return true;
        }
    return false;
}

// Whether every segment runs one of the shell's own commands that start nothing and read no
// variable but those given: the environment has nothing to change for it.
bool onlyShellBuiltins(const ParsedCommand& command) {
    const auto& segments = command.segmentsAsSent();
    return std::all_of(segments.begin(), segments.end(), [](const CommandSegment& segment) {
        return segment.command &&
               options::isOneOf(segment.command->name,
                                {"echo", "printf", "true", "false", "pwd", "test", "[", ":"});
    });
}

// Its own GIT_ variables, or env, which can clear the environment.
bool mayUndoThePrelude(const ParsedCommand& command) {
    return command.text().find("GIT_") != std::string::npos || anySegmentRuns(command, "env");
}

}  // namespace

// The guards' programs are the .sh files beside this one: UnaskedEnvironment.sh,
// UnaskedTemporaryFolder.sh and UnaskedGit.sh (with UnaskedGuards' own).
std::optional<std::string> script(const ParsedCommand& command) {
    const std::string& text = command.text();
    const auto programChecks = UnaskedGuards::programChecks(command);
    if (!programChecks) return std::nullopt;
    // A wrapper could start a git that no segment names, so a mention of git is enough.
    const bool git = anySegmentRuns(command, "git") || text.find("git") != std::string::npos;
    if (git && mayUndoThePrelude(command)) return std::nullopt;
    if (!git && programChecks->empty() && onlyShellBuiltins(command)) return text;
    std::string guard(hostscripts::kUnaskedEnvironment);
    if (git || anySegmentRuns(command, "sort")) guard += hostscripts::kUnaskedTemporaryFolder;
    if (git)
        guard += hostScript(hostscripts::kUnaskedGit,
                            {{"quorvel_git_leading", leadingOptionsPattern()},
                             {"quorvel_git_by_path", runsGitByPathWithDiffs(command) ? "1" : ""}});
    return UnaskedGuards::refusalFunction() + *programChecks + guard + text;
}

std::optional<std::string> script(std::string_view command) {
    return script(ParsedCommand(command));
}

}  // namespace quorvel::UnaskedRun
