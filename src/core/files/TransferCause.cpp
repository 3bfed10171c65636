/*
 * Turns an scp or ssh complaint into text for the user. kindOf looks for the first known phrase in
 * the complaint, and sentence gives the translated wording for that kind. describe uses that
 * wording when the kind is known and otherwise falls back to oneLine. oneLine joins the non-empty
 * trimmed lines of the complaint with spaces, after removing a leading scp or ssh program name
 * from each line.
 */
#include "core/files/TransferCause.h"

#include <array>
#include <utility>

#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The words each kind shows in, as OpenSSH and the C library write them.
constexpr std::array<std::pair<std::string_view, TransferCause::Kind>, 15> kMarks = {{
    {"No space left on device", TransferCause::Kind::noSpace},
    {"Disk quota exceeded", TransferCause::Kind::quotaExceeded},
    {"Read-only file system", TransferCause::Kind::readOnly},
    // Refused logins name the methods they tried in brackets.
    {"Permission denied (", TransferCause::Kind::loginRefused},
    {"Too many authentication failures", TransferCause::Kind::loginRefused},
    {"Permission denied", TransferCause::Kind::noPermission},
    {"Operation not permitted", TransferCause::Kind::noPermission},
    {"Connection closed", TransferCause::Kind::connectionLost},
    {"Connection reset", TransferCause::Kind::connectionLost},
    {"Broken pipe", TransferCause::Kind::connectionLost},
    {"lost connection", TransferCause::Kind::connectionLost},
    {"client_loop: send disconnect", TransferCause::Kind::connectionLost},
    {"Connection refused", TransferCause::Kind::unreachable},
    {"No route to host", TransferCause::Kind::unreachable},
    {"Could not resolve hostname", TransferCause::Kind::unreachable},
}};

}  // namespace

// The first phrase that matches wins, so "Permission denied (publickey,password)." is
// loginRefused, while "scp: /srv/x: Permission denied" is only noPermission.
TransferCause::Kind TransferCause::kindOf(std::string_view complaint) {
    for (const auto& [mark, kind] : kMarks)
        if (holds(complaint, mark)) return kind;
    // Timeouts are matched only after every table entry has missed, and they count as unreachable.
    if (holds(complaint, "Connection timed out") || holds(complaint, "Operation timed out"))
        return Kind::unreachable;
    return Kind::other;
}

std::string TransferCause::sentence(Kind kind) {
    switch (kind) {
        case Kind::noSpace:
            return _("There is no space left on the host.");
        case Kind::quotaExceeded:
            return _("Your disk quota on the host is used up.");
        case Kind::readOnly:
            return _("The folder is on a read-only file system on the host.");
        case Kind::noPermission:
            return _("You have no permission to write there on the host.");
        case Kind::connectionLost:
            return _("The connection to the host was lost.");
        case Kind::unreachable:
            return _("The host can\u2019t be reached.");
        case Kind::loginRefused:
            return _(
                "The host refused the login. The tab\u2019s connection is gone, and work in "
                "the background never asks for a password: restart the session, or log in "
                "with a key or an ssh agent.");
        case Kind::other:
            break;
    }
    // Kind::other has no sentence and gives an empty string; describe never asks for it.
    return {};
}

std::string TransferCause::describe(std::string_view complaint) {
    const auto kind = kindOf(complaint);
    if (kind != Kind::other) return sentence(kind);
    return oneLine(complaint);
}

std::string TransferCause::oneLine(std::string_view complaint) {
    const auto text = Utf8Text::decodedLossily(complaint);
    std::string joined;
    std::size_t start = 0;
    // Using <= lets the text after the last line break, or an empty text, still be handled; when
    // start passes the end, the loop stops.
    while (start <= text.size()) {
        auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        auto line =
            trimmedText(std::string_view(text).substr(start, end - start), Utf8Text::isWhiteSpace);
        // The prefixes are tried in turn on what remains of the line. For example, "scp: a\r\nscp:
        // b" gives the lines "scp: a", "" and "scp: b", and these join to "a b".
        for (const std::string_view program :
             {"/usr/bin/scp: ", "scp: ", "/usr/bin/ssh: ", "ssh: "})
            if (line.starts_with(program)) line.remove_prefix(program.size());
        if (line.empty()) {
            start = end + 1;
            continue;
        }
        if (!joined.empty()) joined += ' ';
        joined.append(line);
        start = end + 1;
    }
    return joined;
}

}  // namespace quorvel
