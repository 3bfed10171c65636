#include "core/ssh/SSHNameRule.h"

#include <glibmm/ustring.h>

#include <string>

#include "base/Translation.h"
#include "core/util/Utf8Text.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel {

namespace {

enum class NameKind { host, user };

bool holdsSpaceOrControl(std::string_view name) {
    bool found = false;
    Utf8Text::forEachCharacter(name, [&](char32_t c, std::size_t, std::size_t) {
        if (Utf8Text::isWhiteSpace(c) || Utf8Text::isControl(c)) found = true;
    });
    return found;
}

// The first character that draws nothing or turns the text around it (a bidirectional
// override, a zero-width joiner…): such a name shows as another in every list, title and
// question.
std::optional<char32_t> invisibleCharacter(std::string_view name) {
    std::optional<char32_t> found;
    Utf8Text::forEachCharacter(name, [&](char32_t c, std::size_t, std::size_t) {
        if (!found && isInvisibleFormatCharacter(c)) found = c;
    });
    return found;
}

constexpr std::int64_t kHighestPort = 65535;

// Characters a shell gives a meaning of its own; no real host or user name holds them, and
// a name that did would mean something else in every command line it is pasted into.
constexpr std::string_view kShellCharacters = "$()`;|&<>'\"";

bool holdsShellCharacter(std::string_view name) {
    return name.find_first_of(kShellCharacters) != std::string_view::npos;
}

std::optional<std::string> nameProblem(std::string_view name, NameKind kind) {
    const bool host = kind == NameKind::host;
    if (!name.empty() && name.front() == '-')
        return host ? _("The host name can’t start with “-”.")
                    : _("The user name can’t start with “-”.");
    if (holdsSpaceOrControl(name))
        return host ? _("The host name can’t contain spaces or control characters.")
                    : _("The user name can’t contain spaces or control characters.");
    if (const auto c = invisibleCharacter(name)) {
        const auto shown = invisibleFormatStandIn(*c);
        return Glib::ustring::compose(
            host ? _("The host name can’t contain invisible or text-direction characters, such "
                     "as %1.")
                 : _("The user name can’t contain invisible or text-direction characters, such "
                     "as %1."),
            shown);
    }
    if (holdsShellCharacter(name))
        return host ? _("The host name can’t contain any of these characters: $ ( ) ` ; | & < > "
                        "' \".")
                    : _("The user name can’t contain any of these characters: $ ( ) ` ; | & < > "
                        "' \".");
    return std::nullopt;
}

}  // namespace

std::optional<std::string> SSHNameRule::hostProblem(std::string_view host) {
    if (auto problem = nameProblem(host, NameKind::host)) return problem;
    // No host name or address holds one; a path where the host belongs is a mistake.
    if (host.find('/') != std::string_view::npos) return _("The host name can’t contain “/”.");
    // ssh takes the last "@" of a destination for the end of the user name, so a host name
    // with one would connect to the part after it.
    if (host.find('@') != std::string_view::npos) return _("The host name can’t contain “@”.");
    return std::nullopt;
}

std::optional<std::string> SSHNameRule::userProblem(std::string_view user) {
    return nameProblem(user, NameKind::user);
}

std::optional<std::string> SSHNameRule::problem(const std::optional<std::string>& user,
                                                std::string_view host) {
    if (auto problem = hostProblem(host)) return problem;
    if (user) return userProblem(*user);
    return std::nullopt;
}

std::optional<std::string> SSHNameRule::portProblem(std::int64_t port) {
    if (port >= 1 && port <= kHighestPort) return std::nullopt;
    return Glib::ustring::compose(_("The port must be a number from 1 to %1."),
                                  std::to_string(kHighestPort));
}

}  // namespace quorvel
