#pragma once

#include <optional>
#include <string>

namespace quorvel {
class ParsedCommand;
struct CommandOutcome;
}  // namespace quorvel

// Checks that an unasked command's script makes on the host, just before the command: where
// a program's own configuration would have it start another program or reach another host,
// the rules cannot vouch for the run. Such a check does not run the command; it stops the
// script with a mark that only the caller knows, and the turn asks the user instead.
namespace quorvel::UnaskedGuards {

// The status with which a check stops the script.
inline constexpr int kStoppedStatus = 125;

// POSIX sh defining `quorvel_cannot_vouch REASON`: writes the run's mark ($quorvel_mark) and
// the reason to standard error and ends the script with kStoppedStatus.
std::string refusalFunction();

// A new mark for one run, and the line that hands it to the script (put first).
std::string newMark();
std::string markLine(const std::string& mark);

// Whether the run was stopped by a check before its command started.
bool stoppedBeforeRunning(const CommandOutcome& outcome, const std::string& mark);

// The checks for the command's programs whose reading the rules accept, but whose
// configuration on the host decides whether they start other programs or reach other hosts:
// kubectl (credential plugins, a cluster other than on this host, kuberc preferences) and
// docker (a daemon other than this host's, another context, CLI plugins for info and help).
// Empty when the command needs none; none when it could itself change what they check (its
// own KUBE…, DOCKER_… variables, or env).
std::optional<std::string> programChecks(const ParsedCommand& command);

}  // namespace quorvel::UnaskedGuards
