/*
 * Assembles the texts the agent sends to the model or shows the user: the system prompt, host
 * lists, tool results, hints and notices. systemPrompt joins the fixed role and rules with the
 * panel's target, its working directory, targetList and an optional screen excerpt. Command output
 * passes through outputText and withoutEscapeSequences, which step over UTF-8 characters and drop
 * escape sequences through escapeSequenceEnd and other controls through isControlToRemove.
 * withVisibleControlCharacters instead writes controls as visible escapes for the echo line.
 * Notices for the user go through the translation functions; texts for the model stay in English.
 */
#include "core/assistant/agent/AgentTexts.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/assistant/agent/AgentToolName.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/TextRules.h"
#include "core/util/Utf8Text.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel::AgentTexts {

namespace {

// Ends mid-sentence: systemPrompt appends the panel target's key and session description right
// after it.
constexpr const char* kRole =
    "You are the agent inside Quorvel, a Linux terminal app. You work on hosts by calling "
    "tools. The user asks for configuration and administration tasks; you carry them out.\n\n"
    "This panel belongs to: ";

// Starts with blank lines because it follows the target list, which ends without a line feed.
constexpr const char* kRules =
    "\n\nWorking across hosts: the same conversation can run on several of them. To compare a "
    "setting, read it on each host and lay the results side by side. To roll something out "
    "everywhere \u2014 say, an SSH public key \u2014 read it from where it lives (usually local), "
    "then apply it on each host in turn, verifying each one. Only hosts with an open tab are "
    "reachable; if one the user mentions is missing, say so and ask them to open it."
    "\n\nHow to work:\n"
    "- Look before you leap. Check what is actually installed and how it is currently "
    "configured before changing anything; do not assume a distribution, package manager, init "
    "system or file layout.\n"
    "- Make one change at a time and verify it worked before moving on.\n"
    "- Back up a config file before you replace it, and preserve settings you were not asked "
    "to change.\n"
    "- Prefer idempotent commands, so a re-run is harmless.\n"
    "- If a command fails, read the error and adapt \u2014 do not repeat it unchanged.\n"
    "- Tell the user plainly what you did, what the output showed, and anything that looked "
    "wrong. Be concise; they can see the command output themselves.\n"
    "- Stop and ask when a request is ambiguous in a way that changes what you would run."
    "\n\nThe user's permission setting decides which commands wait for approval; those the user "
    "can approve, deny or edit before they run. A denial is a "
    "decision \u2014 ask what they would prefer instead of trying to route around it.";

// Only ASCII letters are folded, byte by byte, so bytes of multi-byte UTF-8 characters pass
// unchanged; the phrases sudoHint looks for are ASCII.
std::string lowercasedASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Drops C0 controls, DEL and the C1 range 0x80 to 0x9F, but keeps tab, line feed and carriage
// return so the layout of output survives.
bool isControlToRemove(char32_t c) {
    if (c == U'\t' || c == U'\n' || c == U'\r') return false;
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0);
}

// Where an escape sequence that starts at offset ends (one past its last byte).
std::size_t escapeSequenceEnd(std::string_view text, std::size_t offset) {
    // offset holds the ESC byte; a lone ESC at the very end yields offset + 1, dropping just that
    // byte.
    std::size_t i = offset + 1;
    if (i >= text.size()) return i;
    const char introducer = text[i];
    if (introducer == '[') {  // CSI: parameters and intermediates, then a final byte
        for (++i; i < text.size(); ++i) {
            auto b = static_cast<unsigned char>(text[i]);
            // Example: ESC [ 3 1 m ends after the m, a final byte; any byte outside the parameter
            // and intermediate range, such as a line feed, ends the sequence before itself, so
            // that byte is kept and judged on its own.
            if (b >= 0x40 && b <= 0x7E) return i + 1;
            if (b < 0x20 || b > 0x3F) return i;
        }
        return i;
    }
    if (introducer == ']' || introducer == 'P' || introducer == 'X' || introducer == '^' ||
        introducer == '_') {  // strings: up to BEL or ESC backslash
        for (++i; i < text.size(); ++i) {
            if (text[i] == '\a') return i + 1;
            // An ESC that is not followed by a backslash ends the string before itself, so the
            // caller starts a new sequence there.
            if (text[i] == '\x1b') return (i + 1 < text.size() && text[i + 1] == '\\') ? i + 2 : i;
        }
        // A string without a terminator takes the rest of the text with it.
        return i;
    }
    // Any other introducer is itself checked here: ESC ( B skips the parenthesis and ends after B,
    // while ESC 7 ends right after the 7.
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 &&
           static_cast<unsigned char>(text[i]) <= 0x2F)
        ++i;
    // The final byte is ASCII: a byte of a longer character stays, or the text left would no
    // longer be UTF-8.
    return i < text.size() && static_cast<unsigned char>(text[i]) < 0x80 ? i + 1 : i;
}

}  // namespace

std::string systemPrompt(const AgentTarget& panelTarget, const TerminalSession& panelSession,
                         const std::vector<AgentTarget>& targets,
                         const std::optional<std::string>& screen) {
    std::string prompt = kRole;
    prompt += panelTarget.key + " (" + panelSession.sessionDescription() + ")\n";
    prompt += "Working directory there: ";
    // Without a known directory, the model is told to use absolute paths.
    prompt += panelSession.currentDirectory().value_or("unknown \u2014 use absolute paths");
    prompt += "\n\nHosts you can reach (pass one as the `host` field of any tool; omit it for ";
    // The panel's own key is named as the target for a tool call that leaves out host.
    prompt += panelTarget.key + "):\n";
    prompt += targetList(targets);
    prompt += kRules;
    if (screen) {
        prompt += "\n\nWhat is currently on the user's screen:\n```\n";
        // The screen is not cut here, only cleaned of escape sequences.
        prompt += withoutEscapeSequences(*screen) + "\n```";
    }
    return prompt;
}

std::string targetLine(const AgentTarget& target) {
    std::string line = "- " + target.key + ": " + target.description;
    // Only a target with a tab can report a directory, so this computer without a local tab gets
    // no cwd part.
    if (target.session)
        if (auto directory = target.session->currentDirectory()) line += ", cwd " + *directory;
    return line;
}

std::string targetList(const std::vector<AgentTarget>& targets) {
    std::string list;
    for (const auto& target : targets) {
        // Line feeds go only between lines, so an empty vector gives an empty string.
        if (!list.empty()) list += '\n';
        list += targetLine(target);
    }
    return list;
}

std::string formatToolOutput(std::string_view standardOutput, std::string_view standardError) {
    std::string text(standardOutput);
    if (!standardError.empty()) {
        if (!text.empty()) text += '\n';
        text += "[stderr] ";
        text += standardError;
    }
    // Trimming comes before counting, so whitespace at either end never uses up the limit.
    text = std::string(trimmedText(text, Utf8Text::isWhiteSpace));
    // The limit counts grapheme clusters, not bytes, so a cut never splits a character and
    // multi-byte text may run to many more bytes than the count.
    if (TextRules::graphemeClusterCount(text) <= kToolOutputCharacters) return text;
    return TextRules::firstGraphemeClusters(text, kToolOutputCharacters) +
           "\n\u2026 (truncated; re-run filtered through grep/head if you need more)";
}

std::optional<std::string> sudoHint(std::string_view standardOutput,
                                    std::string_view standardError) {
    // Both streams are searched as one lowercased text, so a phrase in either matches whatever its
    // case.
    const std::string text =
        lowercasedASCII(std::string(standardOutput) + std::string(standardError));
    constexpr std::array<std::string_view, 4> kNoTTY{"a terminal is required", "no tty present",
                                                     "a password is required", "sudo: a password"};
    for (auto phrase : kNoTTY)
        if (text.find(phrase) != std::string::npos)
            return std::string(
                       "This shell has no tty, so sudo cannot prompt. Either the command "
                       "works with `sudo -n`, or use ") +
                   AgentToolName::kRunInTerminal + " so the user can type their password.";
    // A plain permission error suggests sudo only when the output does not mention sudo already;
    // the no-tty phrases above take precedence.
    if (text.find("permission denied") != std::string::npos &&
        text.find("sudo") == std::string::npos)
        return std::string("Permission denied \u2014 this may need sudo.");
    return std::nullopt;
}

std::optional<std::string> sandboxOwnersHint(std::string_view standardOutput) {
    // Matches whole words only: the byte before and after must not be alphanumeric, so "nobody2"
    // or "165534" do not count. Each occurrence is tried in turn until one stands alone.
    const auto word = [&](std::string_view text) {
        for (auto at = standardOutput.find(text); at != std::string_view::npos;
             at = standardOutput.find(text, at + 1)) {
            const auto end = at + text.size();
            const bool starts =
                at == 0 || !std::isalnum(static_cast<unsigned char>(standardOutput[at - 1]));
            const bool ends = end == standardOutput.size() ||
                              !std::isalnum(static_cast<unsigned char>(standardOutput[end]));
            if (starts && ends) return true;
        }
        return false;
    };
    // Only standard output is looked at.
    if (!word("nobody") && !word("65534")) return std::nullopt;
    return std::string(
        "This ran in a read-only sandbox on this computer, where files and processes of other "
        "users (root among them) show as owned by nobody (65534): their real owners are not "
        "known from this output.");
}

std::vector<std::string> suggestions(std::size_t targetCount, bool panelIsLocal) {
    // With three or more targets the suggestions compare or roll out across hosts; otherwise they
    // depend on whether the panel's tab is local.
    if (targetCount >= 3)
        return {_("Compare the SSH server configuration across all open hosts"),
                _("Install my SSH public key on every open host"),
                _("Which open hosts have pending security updates?"),
                _("Are all open hosts on the same timezone and NTP source?")};
    if (panelIsLocal)
        return {_("What is taking up the most disk space here?"),
                _("Which of my installed packages are outdated?"),
                _("Summarize what this project directory contains"),
                _("Why is my last command failing?")};
    return {_("What is using the most disk space on this host?"),
            _("Are there pending security updates?"),
            _("Show me any failed services and what went wrong"), _("Who has logged in recently?")};
}

std::string withoutEscapeSequences(std::string_view text) {
    std::string result;
    // Removal only shortens the text, so one reservation covers the result.
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\x1b') {
            i = escapeSequenceEnd(text, i);
            continue;
        }
        std::size_t length = 0;
        // The loop steps by the length the decoder reports, and copies those bytes together when
        // the character is kept.
        const char32_t c = utf8CharacterAt(text, i, length);
        if (!isControlToRemove(c)) result.append(text.substr(i, length));
        i += length;
    }
    return result;
}

std::string outputText(std::string_view bytes) {
    // Judged per stream, all or nothing: a single NUL sends the whole stream down the escaping
    // path, escape sequences included.
    const bool text = bytes.find('\0') == std::string_view::npos && Utf8Text::isValid(bytes);
    return text ? withoutEscapeSequences(bytes) : Utf8Text::escapedInvalidBytes(bytes, true);
}

std::string withVisibleControlCharacters(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    Utf8Text::forEachCharacter(text, [&](char32_t c, std::size_t offset, std::size_t length) {
        // Twelve bytes hold the longest form written below, a backslash, u, four hex digits and
        // the terminator.
        char escape[12];
        switch (c) {
            case U'\x1b':
                result += "\\e";
                return;
            case U'\n':
                result += "\\n";
                return;
            case U'\r':
                result += "\\r";
                return;
            case U'\t':
                result += "\\t";
                return;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
            result += escape;
        } else if (c >= 0x80 && c < 0xA0) {
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            result += escape;
        } else if (isInvisibleFormatCharacter(c)) {
            // A bidirectional override would make the recorded command read as another.
            result += invisibleFormatStandIn(c);
        } else {
            // Every other character is copied as its original bytes.
            result.append(text.substr(offset, length));
        }
    });
    return result;
}

// The command is made visible before it is placed into the line, so a control character in it
// cannot act on the terminal; SGR 2 dims the line and SGR 0 resets it afterwards.
std::string echoLine(std::string_view command, std::string_view line) {
    // The mark is one the desktop's monospace font has (DejaVu Sans Mono).
    return "\x1b[2m\u25b6 " + compose(line, {withVisibleControlCharacters(command)}) + "\x1b[0m";
}

std::string unknownHost(std::string_view host, const std::vector<std::string>& keys) {
    std::string joined;
    // Keys are joined with commas in the order given; with no keys, nothing follows "Reachable
    // now:".
    for (const auto& key : keys) joined += (joined.empty() ? "" : ", ") + key;
    return "No open session for host '" + std::string(host) + "'. Reachable now: " + joined +
           ". The user has to open a tab to a host before you can use it.";
}

std::string unknownTool(std::string_view name) {
    return "Unknown tool '" + std::string(name) + "'.";
}

std::string noTerminal(std::string_view key) {
    return "There is no open terminal for " + std::string(key) + " to type into \u2014 use " +
           AgentToolName::kRunCommand + " there instead.";
}

std::string withheldOutput(std::int32_t status, const std::vector<SecretScan::Kind>& kinds) {
    std::string names;
    for (auto kind : kinds) names += (names.empty() ? "" : ", ") + SecretScan::modelName(kind);
    return "exit status " + std::to_string(status) +
           "\nThe user withheld this output: it holds what looks like secret material (" + names +
           "). Ask the user for what you need from it; do not try to read the secret another "
           "way.";
}

std::string stepLimitNotice() {
    // ngettext picks singular or plural from kStepLimit, and %1 gets the same number, so with 40
    // the text reads "Stopped after 40 steps."
    return compose(
        ngettext("Stopped after %1 step. Send another message to continue.",
                 "Stopped after %1 steps. Send another message to continue.", kStepLimit),
        {std::to_string(kStepLimit)});
}

std::string escapedTextNotice() {
    return _(
        "Some text of this conversation was not UTF-8. It went to the AI service with those "
        "bytes written as \\x escapes.");
}

std::string replyCutOffNotice() {
    return _(
        "The reply was cut off at its length limit and is not complete. Send “continue” "
        "for the rest, or ask for a shorter answer.");
}

}  // namespace quorvel::AgentTexts
