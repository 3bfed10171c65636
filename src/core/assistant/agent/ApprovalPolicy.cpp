#include "core/assistant/agent/ApprovalPolicy.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>

#include "core/assistant/agent/CommandAssignments.h"
#include "core/assistant/agent/ProgramRules.h"

namespace quorvel {

namespace {

constexpr std::string_view kCommandStart = R"((?:^|[;&|]\s*)(?:sudo\s+(?:-\S+\s+)*)?)";
constexpr std::string_view kSystemDirectories =
    "usr|etc|var|boot|bin|sbin|lib|lib64|opt|home|root|srv|System|Library|Users|Applications";

std::vector<std::string> buildPatterns() {
    std::string start(kCommandStart);
    std::string directories(kSystemDirectories);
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

std::optional<std::size_t> firstCatastrophicMatch(const ParsedCommand& command) {
    // Quotes and backslashes do not change which program runs on what (r''m -rf '/'), so the
    // text without them is searched too; that can only add a match, never hide one.
    const std::string& text = command.normalized();
    std::string unquoted;
    for (char c : text)
        if (c != '\'' && c != '"' && c != '\\') unquoted.push_back(c);
    const auto& patterns = compiledPatterns();
    const std::array<const std::string*, 2> candidates{&text, &unquoted};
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

namespace {

// Every segment runs a program the rules know, and every word of it is known to start nothing
// and reach nothing: it only reads, or makes a known local change.
bool staysWithinItsPrograms(const ParsedCommand& command) {
    const auto& segments = command.segments();
    return std::all_of(segments.begin(), segments.end(), [](const CommandSegment& segment) {
        return segmentAssignmentsAreHarmless(segment) &&
               knownEffect(segment.command->name, segment.command->arguments).has_value();
    });
}

}  // namespace

std::vector<std::string> commandPrograms(const ParsedCommand& command) {
    std::vector<std::string> programs;
    if (command.isReadable())
        for (const auto& segment : command.segments()) programs.push_back(segment.command->name);
    return programs;
}

std::vector<std::string> commandPrograms(std::string_view command) {
    return commandPrograms(ParsedCommand(command));
}

bool mayOfferAlwaysAllow(const ParsedCommand& command) {
    return command.isReadable() && !command.segments().empty() && !command.startsBackgroundJob() &&
           staysWithinItsPrograms(command);
}

bool mayOfferAlwaysAllow(std::string_view command) {
    return mayOfferAlwaysAllow(ParsedCommand(command));
}

std::vector<std::string> programsToAllow(std::string_view command) {
    const ParsedCommand parsed(command);
    if (!mayOfferAlwaysAllow(parsed)) return {};
    auto programs = commandPrograms(parsed);
    std::sort(programs.begin(), programs.end());
    programs.erase(std::unique(programs.begin(), programs.end()), programs.end());
    return programs;
}

bool isAllowedByAllowList(const ParsedCommand& command, const std::set<std::string>& allowed) {
    if (command.hasUnsafeRedirection() || !mayOfferAlwaysAllow(command)) return false;
    const auto& segments = command.segments();
    return std::all_of(segments.begin(), segments.end(), [&](const CommandSegment& segment) {
        return allowed.contains(segment.command->name);
    });
}

bool isAllowedByAllowList(std::string_view command, const std::set<std::string>& allowed) {
    return isAllowedByAllowList(ParsedCommand(command), allowed);
}

}  // namespace quorvel
