#include "core/app/URLCommands.h"

#include <glib.h>
#include <glibmm/ustring.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

#include "base/Translation.h"
#include "core/app/LinkLimits.h"
#include "core/ssh/SSHCommandLine.h"
#include "core/ssh/SSHNameRule.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"
#include "core/store/StoreError.h"
#include "core/util/Utf8Text.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel {

namespace {

using UriPointer = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

// Checks the link's syntax (and reads its port and query). GUri normalises escapes of
// unreserved characters, so the user and host are read from the text itself (RawAuthority).
UriPointer parseURI(std::string_view url) {
    const auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS |
                                              G_URI_FLAGS_HAS_PASSWORD);
    return UriPointer(g_uri_parse(std::string(url).c_str(), flags, nullptr), &g_uri_unref);
}

// The user and host as the link writes them, escapes not yet decoded, and where the port's
// ":" and digits stand in the link.
struct RawAuthority {
    std::optional<std::string> user;
    std::optional<std::string> host;
    std::size_t portStart = std::string_view::npos;
    std::size_t portLength = 0;
};

RawAuthority rawAuthority(std::string_view url) {
    RawAuthority result;
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//") return result;
    auto authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    std::size_t offset = colon + 3;
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const auto userinfo = authority.substr(0, at);
        result.user = std::string(userinfo.substr(0, userinfo.find(':')));
        authority.remove_prefix(at + 1);
        offset += at + 1;
    }
    std::size_t hostEnd = 0;
    if (authority.starts_with('[')) {
        result.host = std::string(authority.substr(1, authority.find(']') - 1));
        hostEnd = std::min(authority.find(']'), authority.size() - 1) + 1;
    } else {
        hostEnd = std::min(authority.rfind(':'), authority.size());
        result.host = std::string(authority.substr(0, hostEnd));
    }
    if (hostEnd < authority.size() && authority[hostEnd] == ':') {
        result.portStart = offset + hostEnd;
        result.portLength = authority.size() - hostEnd;
    }
    return result;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    return text;
}

// A user or host name of an ssh link with its %XX escapes decoded, whatever bytes they give
// (the name rule refuses what no name may hold); absent when an escape is malformed.
std::optional<std::string> decodedName(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded.push_back(text[i]);
            continue;
        }
        const int high = i + 2 < text.size() ? g_ascii_xdigit_value(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? g_ascii_xdigit_value(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return decoded;
}

// Decodes like a URL query component: %XX escapes only, "+" stays "+". Absent when an escape
// is malformed or the bytes are not UTF-8. A NUL is kept, for the name rule to refuse with
// its reason.
std::optional<std::string> percentDecoded(std::string_view text) {
    auto decoded = decodedName(text);
    if (!decoded || Utf8Text::decodedLossily(*decoded) != *decoded) return std::nullopt;
    return decoded;
}

// Why the decoded names of an ssh link can't be used before the name rule looks at them.
std::optional<std::string> decodingProblem(const std::optional<std::string>& user,
                                           const std::optional<std::string>& host) {
    if (!user && !host) return _("The link’s user or host name holds a broken “%” escape.");
    for (const auto* name : {user ? &*user : nullptr, host ? &*host : nullptr})
        if (name && Utf8Text::decodedLossily(*name) != *name)
            return _("The link’s user or host name can’t be read as text.");
    return std::nullopt;
}

// A link may name a destination and a port; any other ssh option in it would be dropped
// silently, and its value taken for the host.
bool holdsOtherOptions(std::string_view command) {
    std::size_t start = 0;
    while (start < command.size()) {
        auto end = command.find(' ', start);
        if (end == std::string_view::npos) end = command.size();
        const auto token = command.substr(start, end - start);
        if (token.starts_with('-') && token != "-p") return true;
        start = end + 1;
    }
    return false;
}

struct QueryItem {
    std::optional<std::string> name;
    std::optional<std::string> value;  // absent for an item without "="
};

std::vector<QueryItem> queryItems(std::string_view query) {
    std::vector<QueryItem> items;
    std::size_t start = 0;
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const auto item = query.substr(start, end - start);
        const auto equals = item.find('=');
        if (equals == std::string_view::npos) {
            items.push_back({percentDecoded(item), std::nullopt});
        } else {
            items.push_back(
                {percentDecoded(item.substr(0, equals)), percentDecoded(item.substr(equals + 1))});
        }
        start = end + 1;
    }
    return items;
}

const QueryItem* firstItem(const std::vector<QueryItem>& items, std::string_view name) {
    for (const auto& item : items)
        if (item.name && *item.name == name) return &item;
    return nullptr;
}

// Optional sign, digits only, within a signed 64-bit integer.
std::optional<std::int64_t> wholeInteger(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    const bool minus = !text.empty() && text.front() == '-';
    if (plus && minus) return std::nullopt;
    if (text.size() == (minus ? 1u : 0u)) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The ssh link's user and host as written, and its port.
std::optional<LinkedHost> hostAndPort(std::string_view url, RawAuthority& authority) {
    if (const auto uri = parseURI(url)) {
        const int port = g_uri_get_port(uri.get());
        return LinkedHost{std::move(authority.user), std::move(*authority.host),
                          port < 0 ? 22 : port, std::nullopt, std::nullopt};
    }
    // GUri fails a port above 65535 like a malformed link; such a link is read, so that it
    // can be refused with its reason rather than ignored.
    if (authority.portStart == std::string_view::npos) return std::nullopt;
    const auto digits = url.substr(authority.portStart + 1, authority.portLength - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::string withoutPort(url);
    withoutPort.erase(authority.portStart, authority.portLength);
    if (!parseURI(withoutPort)) return std::nullopt;
    return LinkedHost{std::move(authority.user), std::move(*authority.host),
                      wholeInteger(digits).value_or(std::numeric_limits<std::int64_t>::max()),
                      std::nullopt, std::nullopt};
}

}  // namespace

std::optional<std::string> URLCommands::scheme(std::string_view url) {
    std::unique_ptr<char, decltype(&g_free)> text(g_uri_parse_scheme(std::string(url).c_str()),
                                                  &g_free);
    if (!text) return std::nullopt;
    return lowercased(text.get());
}

void URLCommands::route(std::string_view url, URLCommandsDelegate& delegate) {
    const auto linkScheme = scheme(url);
    if (linkScheme != kConnectScheme && linkScheme != kSSHScheme) return;
    if (const auto problem = LinkLimits::linkProblem(url)) {
        delegate.bringToFront();
        delegate.ask(unusableLinkAlert(*problem), [](int) {});
        return;
    }
    if (linkScheme == kConnectScheme)
        handleConnectURL(url, delegate);
    else if (linkScheme == kSSHScheme)
        openHostURL(url, delegate);
}

std::optional<LinkedHost> URLCommands::readConnectURL(std::string_view url) {
    const auto uri = parseURI(url);
    if (!uri) return std::nullopt;
    const auto host = rawAuthority(url).host;
    if (!host || lowercased(*host) != "connect") return std::nullopt;
    const char* query = g_uri_get_query(uri.get());
    if (!query) return std::nullopt;
    const auto items = queryItems(query);
    const auto* to = firstItem(items, "to");
    if (!to || !to->value) return std::nullopt;
    const auto parsed = parseSSHCommandLine(*to->value);
    if (!parsed) return std::nullopt;
    LinkedHost link{parsed->user, parsed->host, parsed->port, std::nullopt, std::nullopt};
    if (holdsOtherOptions(*to->value))
        link.problem = _("A link can’t give ssh options other than a port.");
    if (const auto* port = firstItem(items, "port"); port && port->value)
        link.port = wholeInteger(*port->value).value_or(link.port);
    if (const auto* name = firstItem(items, "name"); name && name->value)
        link.label = LinkLimits::cleanedLabel(*name->value);
    return link;
}

std::optional<LinkedHost> URLCommands::readHostURL(std::string_view url) {
    auto authority = rawAuthority(url);
    if (!authority.host || authority.host->empty()) return std::nullopt;
    auto link = hostAndPort(url, authority);
    if (!link) return std::nullopt;
    // Names are saved and given to ssh as they read, never as the link escapes them.
    const auto host = decodedName(link->host);
    const auto user = link->user ? decodedName(*link->user) : std::nullopt;
    if (!host || (link->user && !user)) {
        link->problem = decodingProblem(std::nullopt, std::nullopt);
        return link;
    }
    link->host = *host;
    if (link->user) link->user = *user;
    link->problem = decodingProblem(link->user, link->host);
    return link;
}

void URLCommands::handleConnectURL(std::string_view url, URLCommandsDelegate& delegate) {
    if (const auto link = readConnectURL(url)) confirmAndConnect(*link, delegate);
}

void URLCommands::openHostURL(std::string_view url, URLCommandsDelegate& delegate) {
    if (const auto link = readHostURL(url)) confirmAndConnect(*link, delegate);
}

bool URLCommands::findSavedHost(const SSHHost& saved, std::string_view host, std::int64_t port,
                                const std::optional<std::string>& user) {
    if (saved.hostname() != host || saved.port() != port) return false;
    return !user || saved.username() == user;
}

std::string URLCommands::destinationText(const LinkedHost& link) {
    std::string text;
    if (link.user) text.append(*link.user).append("@");
    text.append(link.host);
    if (link.port != 22) text.append(":").append(std::to_string(link.port));
    return text;
}

AlertText URLCommands::confirmationAlert(const LinkedHost& link) {
    // The names come from outside: shown with stand-ins for what draws nothing, and set apart,
    // so that "\u202Emoc.tsoh" never reads as "host.com".
    return {compose(_("Add and connect to \u201C%1\u201D?"),
                    {isolatedLineText(link.label.value_or(link.host))}),
            compose(_("A link wants to add %1 to your hosts and open an SSH session to it. Only "
                      "continue if you trust where this link came from."),
                    {isolatedLineText(destinationText(link))}),
            {_("Add & Connect"), _("Cancel")}};
}

AlertText URLCommands::unusableLinkAlert(const std::string& problem) {
    return {_("Can\u2019t Open This Link"),
            compose(_("%1 Nothing was added or opened."), {problem}),
            {_("OK")}};
}

std::optional<AlertText> URLCommands::refusalAlert(const LinkedHost& link) {
    // Names beyond the bounds are not quoted: laying them out could take minutes.
    if (const auto tooLong = LinkLimits::hostProblem(link)) return unusableLinkAlert(*tooLong);
    auto problem = link.problem;
    if (!problem) problem = SSHNameRule::problem(link.user, link.host);
    if (!problem) problem = SSHNameRule::portProblem(link.port);
    if (!problem) return std::nullopt;
    return AlertText{compose(_("Can\u2019t Connect to \u201C%1\u201D"),
                             {isolatedLineText(link.label.value_or(link.host))}),
                     compose(_("A link wants to add %1 to your hosts. %2 Nothing was added or "
                               "opened."),
                             {isolatedLineText(destinationText(link)), *problem}),
                     {_("OK")}};
}

void URLCommands::confirmAndConnect(const LinkedHost& link, URLCommandsDelegate& delegate) {
    delegate.bringToFront();
    // A name that ssh could read as an option never gets as far as the store or a tab.
    if (auto refusal = refusalAlert(link)) {
        delegate.ask(*refusal, [](int) {});
        return;
    }
    std::vector<std::shared_ptr<SSHHost>> saved;
    try {
        saved = delegate.savedHosts();
    } catch (const StoreError&) {
        // As if no host were saved.
    }
    for (const auto& host : saved) {
        if (findSavedHost(*host, link.host, link.port, link.user)) {
            delegate.openTab(host);
            return;
        }
    }
    delegate.ask(confirmationAlert(link), [link, &delegate](int button) {
        if (button != 0) return;
        auto host = std::make_shared<SSHHost>(link.label.value_or(link.host), link.host, link.user,
                                              link.port, "", nullptr);
        auto& context = delegate.modelContext();
        context.insert(host);
        try {
            context.save();
        } catch (const StoreError&) {
            // The autosave writes it later; the tab opens either way.
        }
        delegate.openTab(host);
    });
}

}  // namespace quorvel
