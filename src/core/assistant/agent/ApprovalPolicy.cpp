#include "core/assistant/agent/ApprovalPolicy.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "core/assistant/agent/ProgramReach.h"
#include "core/assistant/agent/ShellCommandText.h"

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

bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool hasMetacharacters(std::string_view command) {
    return shelltext::hasHiddenCommandText(command) || shelltext::hasUnsafeRedirection(command);
}

}  // namespace

const std::vector<std::string>& catastrophicPatterns() {
    static const std::vector<std::string> kPatterns = buildPatterns();
    return kPatterns;
}

std::string normalizedCommandText(std::string_view command) {
    std::string result;
    bool pendingBlank = false;
    for (char c : command) {
        if (isSpace(static_cast<unsigned char>(c))) {
            pendingBlank = !result.empty();
            continue;
        }
        if (pendingBlank) result.push_back(' ');
        pendingBlank = false;
        result.push_back(c);
    }
    return result;
}

std::optional<std::size_t> firstCatastrophicMatch(std::string_view command) {
    // Quotes and backslashes do not change which program runs on what (r''m -rf '/'), so the
    // text without them is searched too; that can only add a match, never hide one.
    std::string text = normalizedCommandText(command);
    std::string unquoted;
    for (char c : text)
        if (c != '\'' && c != '"' && c != '\\') unquoted.push_back(c);
    const auto& patterns = compiledPatterns();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        for (const std::string* candidate : {&text, &unquoted}) {
            if (g_regex_match_full(patterns[i].get(), candidate->c_str(),
                                   static_cast<gssize>(candidate->size()), 0,
                                   static_cast<GRegexMatchFlags>(0), nullptr, nullptr))
                return i;
        }
    }
    return std::nullopt;
}

bool isCatastrophicCommand(std::string_view command) {
    return firstCatastrophicMatch(command).has_value();
}

namespace {

// The segments of a command read as the shell reads them; none when any of them cannot be.
std::optional<std::vector<shelltext::SegmentCommand>> readSegments(std::string_view command) {
    auto text = shelltext::trimmed(command, " \t\n\r\v\f");
    if (text.empty() || shelltext::hasHiddenCommandText(text)) return std::nullopt;
    std::vector<shelltext::SegmentCommand> segments;
    for (const auto& segment : shelltext::commandSegments(text)) {
        auto parsed = shelltext::segmentCommand(segment);
        if (!parsed) return std::nullopt;
        segments.push_back(std::move(*parsed));
    }
    return segments;
}

// Every segment runs a program that may be listed, in a way that starts no other program and
// reaches no other host.
bool staysWithinItsPrograms(const std::vector<shelltext::SegmentCommand>& segments) {
    return std::none_of(segments.begin(), segments.end(), [](const auto& segment) {
        return alwaysLeavesTheProgram(segment.name) ||
               mayLeaveTheProgram(segment.name, segment.arguments);
    });
}

}  // namespace

std::vector<std::string> commandPrograms(std::string_view command) {
    std::vector<std::string> programs;
    if (auto segments = readSegments(command))
        for (const auto& segment : *segments) programs.push_back(segment.name);
    return programs;
}

bool mayOfferAlwaysAllow(std::string_view command) {
    auto segments = readSegments(command);
    return segments && !segments->empty() && staysWithinItsPrograms(*segments);
}

std::vector<std::string> programsToAllow(std::string_view command) {
    if (!mayOfferAlwaysAllow(command)) return {};
    auto programs = commandPrograms(command);
    std::sort(programs.begin(), programs.end());
    programs.erase(std::unique(programs.begin(), programs.end()), programs.end());
    return programs;
}

bool isAllowedByAllowList(std::string_view command, const std::set<std::string>& allowed) {
    auto text = shelltext::trimmed(command, " \t\n\r\v\f");
    if (hasMetacharacters(text)) return false;
    auto segments = readSegments(text);
    return segments && !segments->empty() && staysWithinItsPrograms(*segments) &&
           std::all_of(segments->begin(), segments->end(),
                       [&](const auto& segment) { return allowed.contains(segment.name); });
}

}  // namespace quorvel
