/*
 * Turns the current-file URIs that the shell integration sends into prompt and command marks.
 * parse checks the fixed prefix, splits the rest at slashes with pathParts, and checks each field
 * with isShellName, historyOf and commentsOf. Any field that fails means the report is no mark. A
 * prompt report without the comments field is taken only from bash or zsh, and its comments stay
 * unknown. The last part, the pid and count, is never read.
 */
#include "core/terminal/ShellPromptMark.h"

#include <algorithm>
#include <vector>

namespace quorvel {

namespace {

// Empty parts between slashes are kept, so "a//b" gives "a", "", "b". A trailing slash adds no
// empty part, since the loop stops once the rest is empty, and empty input gives no parts.
std::vector<std::string_view> pathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// A name as a shell's program is called; anything else is not taken for one.
bool isShellName(std::string_view name) {
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    // Only 1 to 32 lowercase ASCII letters, digits, "-" or "_" pass, so "Bash" or "/bin/bash" is
    // refused.
    return !name.empty() && name.size() <= 32 && std::all_of(name.begin(), name.end(), allowed);
}

std::optional<ShellPromptMark::HistoryExpansion> historyOf(std::string_view field) {
    using H = ShellPromptMark::HistoryExpansion;
    if (field == "-") return H::off;
    if (field == "!") return H::usual;
    if (field == "x") return H::otherCharacters;
    return std::nullopt;
}

std::optional<ShellPromptMark::Comments> commentsOf(std::string_view field) {
    using C = ShellPromptMark::Comments;
    if (field == "c") return C::on;
    if (field == "-") return C::off;
    if (field == "x") return C::otherCharacter;
    return std::nullopt;
}

}  // namespace

std::optional<ShellPromptMark> ShellPromptMark::parse(std::string_view uri) {
    // The host part is empty in what the integration sends; VTE passes it on as sent.
    constexpr std::string_view kPrefix = "file:///quorvel-shell/";
    if (!uri.starts_with(kPrefix)) return std::nullopt;
    const auto parts = pathParts(uri.substr(kPrefix.size()));
    // "command/" splits to the same one part and is taken as a command mark too.
    if (parts.size() == 1 && parts[0] == "command") return ShellPromptMark{Kind::command, {}, {}};
    // For example "prompt/zsh/!/c/812-3" gives five parts, while "prompt/zsh/!/812-3" gives four,
    // with no comments field.
    if ((parts.size() != 4 && parts.size() != 5) || parts[0] != "prompt") return std::nullopt;
    if (!isShellName(parts[1])) return std::nullopt;
    const auto history = historyOf(parts[2]);
    if (!history) return std::nullopt;
    auto comments = Comments::unknown;
    if (parts.size() == 5) {
        const auto field = commentsOf(parts[3]);
        if (!field) return std::nullopt;
        comments = *field;
    } else if (parts[1] != "bash" && parts[1] != "zsh") {
        return std::nullopt;  // only these sent marks before the comments field came
    }
    return ShellPromptMark{Kind::prompt, std::string(parts[1]), *history, comments};
}

}  // namespace quorvel
