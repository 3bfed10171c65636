#include "core/assistant/agent/UnaskedGuards.h"

#include <algorithm>
#include <initializer_list>

#include "HostScripts.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/ssh/CommandOutcome.h"
#include "core/ssh/HostScript.h"
#include "core/util/RandomUUID.h"

namespace quorvel::UnaskedGuards {

namespace {

bool contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

// Whether the segment runs the program, as the shell reads its name (k"ubectl" is kubectl);
// one that the rules could not read may, when it mentions the program.
bool runs(const CommandSegment& segment, std::string_view program) {
    if (segment.command) return segment.command->name == program;
    return contains(segment.text, program);
}

bool hasArgument(const CommandSegment& segment, std::initializer_list<std::string_view> words) {
    if (!segment.command) return true;
    const auto& arguments = segment.command->arguments;
    return std::any_of(arguments.begin(), arguments.end(), [&](const shelltext::ShellWord& w) {
        return std::find(words.begin(), words.end(), w.text) != words.end();
    });
}

// Every kubectl command reads its configuration, and its configuration commands (view,
// get-contexts, current-context …) run the credential plugins it names as well.
bool runsKubectl(const CommandSegment& segment) { return runs(segment, "kubectl"); }

bool mayChangeTheirEnvironment(const ParsedCommand& command) {
    const std::string& text = command.text();
    if (contains(text, "KUBE") || contains(text, "DOCKER_")) return true;
    const auto& segments = command.segmentsAsSent();
    return std::any_of(segments.begin(), segments.end(),
                       [](const CommandSegment& segment) { return runs(segment, "env"); });
}

}  // namespace

std::string refusalFunction() {
    return hostScript(hostscripts::kUnaskedRefusal,
                      {{"quorvel_stopped", std::to_string(kStoppedStatus)}});
}

std::string newMark() { return "quorvel-cannot-vouch-" + randomUUID(); }

std::string markLine(const std::string& mark) { return "quorvel_mark=" + mark + "\n"; }

bool stoppedBeforeRunning(const CommandOutcome& outcome, const std::string& mark) {
    return !outcome.timedOut && outcome.status == kStoppedStatus &&
           outcome.standardError.find(mark + ": ") != std::string::npos;
}

std::optional<std::string> programChecks(const ParsedCommand& command) {
    const auto& segments = command.segmentsAsSent();
    const bool kubectl = std::any_of(segments.begin(), segments.end(), runsKubectl);
    const bool docker = std::any_of(segments.begin(), segments.end(),
                                    [](const CommandSegment& s) { return runs(s, "docker"); });
    // docker info and help list the CLI plugins by running each.
    const bool listsPlugins =
        std::any_of(segments.begin(), segments.end(), [](const CommandSegment& s) {
            return runs(s, "docker") && hasArgument(s, {"info", "help", "--help", "-h"});
        });
    if (!kubectl && !docker) return std::string();
    if (mayChangeTheirEnvironment(command)) return std::nullopt;
    std::string checks;
    if (kubectl) checks += hostscripts::kUnaskedKubectl;
    if (docker)
        checks += hostScript(hostscripts::kUnaskedDocker,
                             {{"quorvel_lists_plugins", listsPlugins ? "1" : ""}});
    return checks;
}

}  // namespace quorvel::UnaskedGuards
