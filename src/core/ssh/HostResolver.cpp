/*
 * Resolves a host string into a canonical name and one numeric address for display, using the C
 * resolver calls. An address literal takes only the reverse-lookup path. A name goes through
 * getaddrinfo with AI_CANONNAME, and falls back to the reverse name of the chosen address when no
 * distinct canonical name came back. A name equal to the host apart from letter case is dropped at
 * each step, and failures leave fields empty rather than raising.
 */
#include "core/ssh/HostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>

#include "core/util/TextRules.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    // DNS names ignore case, so "Example.COM" and "example.com" count as the same and the
    // canonical name is not shown.
    return TextRules::lowercased(a) == TextRules::lowercased(b);
}

std::optional<std::string> numericText(const addrinfo& entry) {
    char buffer[NI_MAXHOST] = {};
    if (getnameinfo(entry.ai_addr, entry.ai_addrlen, buffer, sizeof buffer, nullptr, 0,
                    NI_NUMERICHOST) != 0)
        return std::nullopt;
    return std::string(buffer);
}

// The first IPv4 entry that converts, else the first other entry that does.
const addrinfo* chooseEntry(const addrinfo* list, std::optional<std::string>& ip) {
    const addrinfo* fallback = nullptr;
    std::optional<std::string> fallbackText;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (!entry->ai_addr) continue;
        auto text = numericText(*entry);
        if (!text) continue;
        if (entry->ai_family == AF_INET) {
            ip = text;
            return entry;
        }
        // Only the first convertible non-IPv4 entry is kept, so with no IPv4 entry the earliest
        // address of any other family wins.
        if (!fallback) {
            fallback = entry;
            fallbackText = text;
        }
    }
    // When no entry converts, both stay null, and ip is set to absent.
    ip = fallbackText;
    return fallback;
}

}  // namespace

std::string HostResolver::withoutTrailingDot(std::string name) {
    // Only one dot is removed: "host.." becomes "host.".
    if (!name.empty() && name.back() == '.') name.pop_back();
    return name;
}

std::optional<std::string> HostResolver::nameForAddress(const sockaddr* address, socklen_t length) {
    char buffer[NI_MAXHOST] = {};
    // NI_NAMEREQD makes getnameinfo fail instead of returning numeric text when no name is
    // registered.
    if (getnameinfo(address, length, buffer, sizeof buffer, nullptr, 0, NI_NAMEREQD) != 0)
        return std::nullopt;
    return withoutTrailingDot(Utf8Text::decodedLossily(buffer));
}

std::optional<HostResolver::Resolution> HostResolver::reverseResolve(const std::string& host) {
    std::optional<std::string> name;
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    // inet_pton returns 1 only for a complete literal, so a name such as "host1" reaches the final
    // branch and gets nullopt.
    if (inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        name = nameForAddress(reinterpret_cast<sockaddr*>(&v4), sizeof v4);
    } else if (inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        name = nameForAddress(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    } else {
        return std::nullopt;
    }
    if (name && sameName(*name, host)) name.reset();
    // The literal itself becomes ip, even when no reverse name was found.
    return Resolution{name, host};
}

HostResolver::Resolution HostResolver::resolveBlocking(const std::string& host) {
    if (auto literal = reverseResolve(host)) return *literal;

    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    // A failed lookup gives an empty Resolution.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0 || !raw) return {};
    // The list is freed on every return below.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(raw, freeaddrinfo);

    Resolution result;
    // With AI_CANONNAME the canonical name is set on the first entry, so only the list head is
    // read.
    if (list->ai_canonname) {
        auto canonical = withoutTrailingDot(list->ai_canonname);
        if (!sameName(canonical, host)) result.canonical = canonical;
    }
    const addrinfo* chosen = chooseEntry(list.get(), result.ip);
    if (!result.canonical && chosen) {
        auto name = nameForAddress(chosen->ai_addr, chosen->ai_addrlen);
        if (name && !sameName(*name, host)) result.canonical = name;
    }
    return result;
}

Task HostResolver::resolve(std::string host, std::function<void(Resolution)> onDone) {
    return runInBackground<Resolution>(
        [host = std::move(host)](const CancellationToken&) { return resolveBlocking(host); },
        std::move(onDone));
}

}  // namespace quorvel
