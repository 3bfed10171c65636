#include "core/assistant/agent/ApprovalPolicy.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "core/assistant/agent/CommandAssignments.h"
#include "core/assistant/agent/ProgramRules.h"
#include "core/assistant/agent/ProtectedPlaces.h"

namespace quorvel {

namespace {

constexpr std::string_view kCommandStart = R"((?:^|[;&|]\s*)(?:sudo\s+(?:-\S+\s+)*)?)";
constexpr std::string_view kSystemDirectories =
    "usr|etc|var|boot|bin|sbin|lib|lib64|opt|home|root|srv|System|Library|Users|Applications";

// A home in every spelling the shell reads: ~ and ~name, $HOME and ${HOME} (quotes are
// searched for without), and the homes under /home, /Users, /root and /var/root.
constexpr std::string_view kHome =
    R"((?:~(?:[A-Za-z_][A-Za-z0-9._-]*)?|\$HOME|\$\{HOME\}|/home/[^/\s;&|]+|/Users/[^/\s;&|]+|/root|/var/root))";

// Programs that run the command after their own words (sudo -u bob, env X=1, sh -c, ssh host).
constexpr std::string_view kRunsACommand =
    "sudo|doas|su|runuser|env|nice|ionice|nohup|command|builtin|exec|time|timeout|stdbuf|"
    "setsid|chroot|xargs|busybox|sh|bash|dash|zsh|ksh|ssh";

std::vector<std::string> buildPatterns() {
    std::string start(kCommandStart);
    std::string directories(kSystemDirectories);
    // rm of a home, of the root or of a system directory as any of its operands (or all
    // their entries), also behind a program that runs it.
    std::string removal = R"((?:^|[;&|(]\s*)(?:(?:)" + std::string(kRunsACommand) +
                          R"()\s+(?:[^\s;&|]+\s+)*?)?rm\s+(?:[^\s;&|]+\s+)*(?:)" +
                          std::string(kHome) + "|/(?:" + directories +
                          R"()?)(?:/(?:\.?\*)?|\*)?(?=\s|$|[;&|)]))";
    return {
        start + R"(rm\s+(-\S+\s+)*/()" + directories + R"()?/?\*?\s*($|[;&|]))",
        R"(\bof=/dev/(?!null|zero))",
        R"(>\s*/dev/(sd|nvme|disk|hd|vd|rdisk))",
        start + "mkfs",
        start + R"((shutdown|reboot|halt|poweroff)\b)",
        start + R"(init\s+[06]\b)",
        start + R"((fdisk|parted|wipefs|shred)\b)",
        start + R"(diskutil\s+(erase|partition))",
        start + R"((chmod|chown)\s+(-\S+\s+)*\S+\s+/()" + directories + R"()?/?\s*($|[;&|]))",
        start + R"(userdel\b)",
        R"(:\(\)\s*\{)",
        R"(\bdrop\s+database\b)",
        removal,
    };
}

struct RegexFree {
    void operator()(GRegex* regex) const { g_regex_unref(regex); }
};
using CompiledPattern = std::unique_ptr<GRegex, RegexFree>;

// Compiled once; GRegex matching is safe from several threads at once. Raw mode reads bytes,
// so text that is not valid UTF-8 is still searched.
const std::vector<CompiledPattern>& compiledPatterns() {
    static const std::vector<CompiledPattern> kCompiled = [] {
        std::vector<CompiledPattern> compiled;
        for (const auto& pattern : catastrophicPatterns()) {
            auto flags = static_cast<GRegexCompileFlags>(G_REGEX_CASELESS | G_REGEX_RAW);
            GRegex* regex =
                g_regex_new(pattern.c_str(), flags, static_cast<GRegexMatchFlags>(0), nullptr);
            g_assert(regex != nullptr);
            compiled.emplace_back(regex);
        }
        return compiled;
    }();
    return kCompiled;
}

}  // namespace

const std::vector<std::string>& catastrophicPatterns() {
    static const std::vector<std::string> kPatterns = buildPatterns();
    return kPatterns;
}

namespace {

// The command as the shell reads it: each command's words as the program gets them (r''m -rf
// '/' is rm -rf /), its redirections after them, the commands joined by ";". A word that
// holds a blank stays one text with it, which can only add a match, never hide one.
std::string shellReading(const ParsedCommand& command) {
    std::string reading;
    for (const auto& text : shelltext::shellSegments(command.text())) {
        const auto segment = shelltext::readSegment(text);
        if (!reading.empty()) reading += " ; ";
        std::string words;
        for (const auto& word : segment.words) words += (words.empty() ? "" : " ") + word.text;
        for (const auto& redirection : segment.redirections)
            words += " " + redirection.op + " " + redirection.target.text;
        reading += words;
    }
    return normalizedCommandText(reading);
}

}  // namespace

std::optional<std::size_t> firstCatastrophicMatch(const ParsedCommand& command) {
    const std::string& text = command.normalized();
    const std::string read = shellReading(command);
    const auto& patterns = compiledPatterns();
    const std::array<const std::string*, 2> candidates{&text, &read};
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        for (const std::string* candidate : candidates) {
            if (g_regex_match_full(patterns[i].get(), candidate->c_str(),
                                   static_cast<gssize>(candidate->size()), 0,
                                   static_cast<GRegexMatchFlags>(0), nullptr, nullptr))
                return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> firstCatastrophicMatch(std::string_view command) {
    return firstCatastrophicMatch(ParsedCommand(command));
}

bool isCatastrophicCommand(std::string_view command) {
    return firstCatastrophicMatch(command).has_value();
}

std::vector<std::string> commandPrograms(const ParsedCommand& command) {
    std::vector<std::string> programs;
    if (command.isReadable())
        for (const auto& segment : command.segments()) programs.push_back(segment.command->name);
    return programs;
}

std::vector<std::string> commandPrograms(std::string_view command) {
    return commandPrograms(ParsedCommand(command));
}

namespace {

bool isPlainWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("@%_+=:,./-").find(c) != std::string_view::npos;
}

// The use as one text: the program's name and every word as the shell passes it, quoted where
// the shell would split or read it. None when a word's value is not known before it runs.
std::optional<std::string> exactUse(const shelltext::SegmentCommand& command) {
    std::string use = command.name;
    for (const auto& word : command.arguments) {
        if (shelltext::isUnreadable(word) || word.expandsInQuotes ||
            word.text.find('\'') != std::string::npos || shelltext::hasHiddenCommandText(word.text))
            return std::nullopt;
        const bool plain = !word.text.empty() &&
                           std::all_of(word.text.begin(), word.text.end(), isPlainWordCharacter);
        use += plain ? " " + word.text : " '" + word.text + "'";
    }
    return use;
}

std::optional<std::string> allowListEntry(const CommandSegment& segment,
                                          const std::optional<std::string>& directory) {
    if (!segment.command || !segmentAssignmentsAreHarmless(segment)) return std::nullopt;
    const auto& command = *segment.command;
    const auto effect = knownEffect(command.name, command.arguments);
    if (!effect) return std::nullopt;
    switch (*effect) {
        case ProgramReading::Effect::reads:
            return command.name;
        case ProgramReading::Effect::changes:
            if (protectedplaces::changesProtectedPlace(command, directory)) return std::nullopt;
            return command.name;
        case ProgramReading::Effect::controlsServices:
            return exactUse(command);
        case ProgramReading::Effect::unjudged:
            return std::nullopt;
    }
    return std::nullopt;
}

// Every segment's entry, in order; none when a segment has none or the command as a whole
// may not be remembered.
std::optional<std::vector<std::string>> segmentEntries(
    const ParsedCommand& command, const std::optional<std::string>& directory) {
    if (!command.isReadable() || command.segments().empty() || command.startsBackgroundJob())
        return std::nullopt;
    std::vector<std::string> entries;
    for (const auto& segment : command.segments()) {
        auto entry = allowListEntry(segment, directory);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace

bool mayOfferAlwaysAllow(const ParsedCommand& command,
                         const std::optional<std::string>& directory) {
    return segmentEntries(command, directory).has_value();
}

bool mayOfferAlwaysAllow(std::string_view command, const std::optional<std::string>& directory) {
    return mayOfferAlwaysAllow(ParsedCommand(command), directory);
}

std::vector<std::string> allowListEntries(std::string_view command,
                                          const std::optional<std::string>& directory) {
    auto entries = segmentEntries(ParsedCommand(command), directory);
    if (!entries) return {};
    std::sort(entries->begin(), entries->end());
    entries->erase(std::unique(entries->begin(), entries->end()), entries->end());
    return std::move(*entries);
}

bool isExactUseEntry(std::string_view entry) { return entry.find(' ') != std::string_view::npos; }

bool isAllowedByAllowList(const ParsedCommand& command, const std::set<std::string>& allowed,
                          const std::optional<std::string>& directory) {
    if (command.hasUnsafeRedirection()) return false;
    const auto entries = segmentEntries(command, directory);
    return entries && std::all_of(entries->begin(), entries->end(), [&](const std::string& entry) {
               return allowed.contains(entry);
           });
}

bool isAllowedByAllowList(std::string_view command, const std::set<std::string>& allowed,
                          const std::optional<std::string>& directory) {
    return isAllowedByAllowList(ParsedCommand(command), allowed, directory);
}

}  // namespace quorvel
