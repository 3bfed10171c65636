#include "core/assistant/agent/CommandAssignments.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/assistant/agent/ParsedCommand.h"

namespace quorvel {

namespace {

// Locale, time zone and terminal size: every program reads them, none as a file or program.
constexpr std::array<std::string_view, 11> kHarmless{
    "LANG",     "LANGUAGE", "TZ",        "TERM",        "COLUMNS",   "LINES",
    "NO_COLOR", "CLICOLOR", "LS_COLORS", "GREP_COLORS", "TIME_STYLE"};

// Parts of names that programs read as configuration, paths, options, libraries, programs to
// start, other hosts or homes.
constexpr std::array<std::string_view, 36> kConfigurationWords{
    "PATH",  "HOME",  "DIR",      "CONF", "CFG",   "RC",      "OPT",    "LIB",   "LOAD",
    "PROG",  "CMD",   "COMMAND",  "EXEC", "SHELL", "EDITOR",  "VISUAL", "PAGER", "BROWSER",
    "PROXY", "FILE",  "ENV",      "IFS",  "TAPE",  "GREP",    "ZIP",    "LESS",  "MORE",
    "HOST",  "ALIAS", "TERMINFO", "TMP",  "TEMP",  "DISPLAY", "SSH",    "GIT",   "ASKPASS"};

bool isUpperOrDigit(char c) {
    return std::isupper(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c));
}

}  // namespace

bool isHarmlessAssignmentName(std::string_view name) {
    if (std::find(kHarmless.begin(), kHarmless.end(), name) != kHarmless.end()) return true;
    if (name.starts_with("LC_") && name.size() > 3 &&
        std::all_of(name.begin() + 3, name.end(),
                    [](char c) { return std::isupper(static_cast<unsigned char>(c)) || c == '_'; }))
        return true;
    // A name with an underscore or lower-case letters is some program's own (OPENSSL_CONF,
    // http_proxy): not known here, so not harmless.
    if (name.empty() || !std::isupper(static_cast<unsigned char>(name.front())) ||
        !std::all_of(name.begin(), name.end(), isUpperOrDigit))
        return false;
    return std::none_of(
        kConfigurationWords.begin(), kConfigurationWords.end(),
        [&](std::string_view word) { return name.find(word) != std::string_view::npos; });
}

bool segmentAssignmentsAreHarmless(const CommandSegment& segment) {
    const auto words = shelltext::shellWords(segment.text);
    if (!words) return false;
    for (const auto& word : *words) {
        if (!word.assignment) break;
        if (!isHarmlessAssignmentName(std::string_view(word.text).substr(0, word.text.find('='))))
            return false;
    }
    return true;
}

}  // namespace quorvel
