#include "core/assistant/agent/UnaskedGuards.h"

#include <algorithm>
#include <initializer_list>

#include "core/assistant/agent/ParsedCommand.h"
#include "core/ssh/CommandOutcome.h"
#include "core/util/RandomUUID.h"

namespace quorvel::UnaskedGuards {

namespace {

// Every file of the configuration kubectl reads ($KUBECONFIG, a list, or ~/.kube/config) may
// name no credential plugin or auth provider (programs kubectl starts, or tokens it fetches
// from another host), no proxy, and only servers on this host, by a URL; in the cluster's own
// pods kubectl reaches the cluster without any file. kuberc preferences can add to any
// command.
constexpr std::string_view kKubectlChecks = R"(quorvel_list=${KUBECONFIG-}
[ -n "$quorvel_list" ] || quorvel_list=$HOME/.kube/config
[ -z "${KUBERNETES_SERVICE_HOST-}" ] || quorvel_cannot_vouch 'kubectl would reach the cluster that this host runs in.'
[ -z "${KUBERC-}" ] && [ ! -e "$HOME/.kube/kuberc" ] || quorvel_cannot_vouch 'kubectl has preferences (kuberc) that can change what it runs.'
while [ -n "$quorvel_list" ]; do
quorvel_file=${quorvel_list%%:*}
case $quorvel_list in *:*) quorvel_list=${quorvel_list#*:} ;; *) quorvel_list= ;; esac
[ -n "$quorvel_file" ] || continue
[ -e "$quorvel_file" ] || [ -h "$quorvel_file" ] || continue
[ -f "$quorvel_file" ] && [ -r "$quorvel_file" ] || quorvel_cannot_vouch 'The configuration of kubectl cannot be read here.'
! grep -q -i -e exec -e auth-provider -e proxy -- "$quorvel_file" || quorvel_cannot_vouch 'The configuration of kubectl names a program to start or another host.'
quorvel_found=$(grep -o -i -E 'server["'"'"']?[[:space:]]*:[[:space:]]*["'"'"']?[^"'"'"'[:space:],}]*' -- "$quorvel_file" | grep -v -e '://') || :
[ -z "$quorvel_found" ] || quorvel_cannot_vouch 'The configuration of kubectl names a server without its address.'
quorvel_found=$(grep -o -i -E '[a-z][a-z0-9+.-]*://[^/"'"'"'[:space:],}]*' -- "$quorvel_file" | grep -v -i -E '^https?://(127\.0\.0\.1|localhost|\[::1\])(:[0-9]*)?$') || :
[ -z "$quorvel_found" ] || quorvel_cannot_vouch 'The configuration of kubectl names another host.'
done
unset quorvel_list quorvel_file quorvel_found
)";

// docker reaches the daemon that DOCKER_HOST or the chosen context names: only a socket on
// this host will do, and only the default context. docker info and help run every CLI plugin
// (each a program of its own) to list it.
constexpr std::string_view kDockerChecks =
    R"(case ${DOCKER_HOST-} in ''|unix://*) ;; *) quorvel_cannot_vouch 'docker would reach a daemon on another host.' ;; esac
case ${DOCKER_CONTEXT-} in ''|default) ;; *) quorvel_cannot_vouch 'docker would use another context.' ;; esac
quorvel_docker=${DOCKER_CONFIG:-$HOME/.docker}
if [ -e "$quorvel_docker/config.json" ]; then
[ -r "$quorvel_docker/config.json" ] || quorvel_cannot_vouch 'The configuration of docker cannot be read here.'
quorvel_found=$(grep -o -E '"currentContext"[[:space:]]*:[[:space:]]*"[^"]*"' -- "$quorvel_docker/config.json" | grep -v -E ':[[:space:]]*"(default)?"$') || :
[ -z "$quorvel_found" ] || quorvel_cannot_vouch 'docker would use another context.'
fi
)";

constexpr std::string_view kDockerPluginChecks =
    R"(for quorvel_plugin in "$quorvel_docker"/cli-plugins/docker-* /usr/local/lib/docker/cli-plugins/docker-* /usr/local/libexec/docker/cli-plugins/docker-* /usr/lib/docker/cli-plugins/docker-* /usr/libexec/docker/cli-plugins/docker-*; do
[ -e "$quorvel_plugin" ] || [ -h "$quorvel_plugin" ] || continue
quorvel_cannot_vouch 'docker would start its CLI plugins.'
done
! grep -q -s -e cliPluginsExtraDirs -- "$quorvel_docker/config.json" || quorvel_cannot_vouch 'docker would start its CLI plugins.'
)";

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
    return "quorvel_cannot_vouch() { printf '%s: %s\\n' \"${quorvel_mark-}\" \"$1\" >&2; exit " +
           std::to_string(kStoppedStatus) + "; }\n";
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
    if (kubectl) checks += kKubectlChecks;
    if (docker) {
        checks += kDockerChecks;
        if (listsPlugins) checks += kDockerPluginChecks;
        checks += "unset quorvel_docker quorvel_found quorvel_plugin\n";
    }
    return checks;
}

}  // namespace quorvel::UnaskedGuards
