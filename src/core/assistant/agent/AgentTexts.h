#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/SecretScan.h"
#include "core/assistant/agent/AgentTargets.h"

namespace quorvel {

class TerminalSession;

// The fixed texts the agent exchanges with the model and the small functions that assemble
// them. Pure text work, main thread or not.
namespace AgentTexts {

inline constexpr std::size_t kScreenCharacters = 2000;
inline constexpr std::size_t kToolOutputCharacters = 6000;
inline constexpr int kStepLimit = 40;
// The stop reason of a reply that the output limit cut off.
inline constexpr const char* kLengthStopReason = "max_tokens";

inline constexpr const char* kStoppedByUser = "Stopped by the user.";
inline constexpr const char* kNoOutput = "(no output)";
inline constexpr const char* kDenied = "Denied.";
inline constexpr const char* kCommandTimedOut = "Timed out after 5 minutes and was terminated.";
inline constexpr const char* kFileTimedOut = "Timed out after 60 seconds and was terminated.";
inline constexpr const char* kTerminalControlCharacters =
    "Nothing was typed: the command holds a tab, line break or other control character, which "
    "the terminal would take as a key (completion, Return, editing) rather than as text. Send "
    "one line of plain text, or use run_command.";

// The system prompt of one request. panelTarget stands for the panel's own tab; screen is
// the end of that tab's screen when the user shares it.
std::string systemPrompt(const AgentTarget& panelTarget, const TerminalSession& panelSession,
                         const std::vector<AgentTarget>& targets,
                         const std::optional<std::string>& screen);

// "- key: description", with ", cwd DIR" when the target's tab knows its directory.
std::string targetLine(const AgentTarget& target);
// One targetLine per target, joined by line feeds.
std::string targetList(const std::vector<AgentTarget>& targets);

// A finished command's output as the transcript shows it and the model reads it: standard
// error marked, trimmed, cut to kToolOutputCharacters with a notice.
std::string formatToolOutput(std::string_view standardOutput, std::string_view standardError);
// A hint for the model when sudo could not prompt or a permission was missing.
std::optional<std::string> sudoHint(std::string_view standardOutput,
                                    std::string_view standardError);
// For output of a run in the sandbox of unasked runs that names the owner it shows for other
// users' files and processes (nobody, 65534): that the owner is the sandbox's, not the real one.
std::optional<std::string> sandboxOwnersHint(std::string_view standardOutput);

// The suggested prompts of an empty chat.
std::vector<std::string> suggestions(std::size_t targetCount, bool panelIsLocal);

// Output of a program with its escape sequences and other control characters (but tab,
// line feed and carriage return) removed, so the model reads text, not terminal commands.
std::string withoutEscapeSequences(std::string_view text);
// One output stream of a command as the model reads it: text withoutEscapeSequences, and bytes
// that are no text (a NUL, or bytes that are not UTF-8) kept whole, each one that is not
// printable written as \xNN, so that what they hold reaches the secret check and can be sent.
std::string outputText(std::string_view bytes);
// The text with every control character written as a visible escape (\e, \n, \x07, …), and
// every bidirectional or invisible formatting character as the approval sheet shows it, so
// that it can be shown in a terminal without acting on it.
std::string withVisibleControlCharacters(std::string_view text);

// The dimmed display-only line about a finished, timed-out or denied command; line is a
// sentence with %1 for the command ("%1 — exit 2", "%1 — denied").
std::string echoLine(std::string_view command, std::string_view line);

// Tool-result texts that carry a value.
std::string unknownHost(std::string_view host, const std::vector<std::string>& keys);
std::string unknownTool(std::string_view name);
std::string noTerminal(std::string_view key);
// The tool result in place of a command's output that the user kept from the service because
// it holds secret material of these kinds.
std::string withheldOutput(std::int32_t status, const std::vector<SecretScan::Kind>& kinds);
std::string stepLimitNotice();
// After a reply cut off at the output limit.
std::string replyCutOffNotice();
// After text that was not UTF-8 was sent escaped.
std::string escapedTextNotice();

}  // namespace AgentTexts

}  // namespace quorvel
