#pragma once

#include <sys/socket.h>

#include <functional>
#include <optional>
#include <string>

#include "base/Task.h"

namespace quorvel {

// Finds a host's canonical name and one numeric address for the window title. Never fails:
// whatever cannot be found stays absent.
class HostResolver {
  public:
    struct Resolution {
        // Without a trailing "."; absent when it equals the host name apart from letter case.
        std::optional<std::string> canonical;
        // One address as numeric text; IPv4 preferred.
        std::optional<std::string> ip;

        bool operator==(const Resolution&) const = default;
    };

    // Looks up on a worker thread and delivers on the main thread. The lookup itself runs to
    // its end; a cancelled task only delivers nothing.
    static Task resolve(std::string host, std::function<void(Resolution)> onDone);

    // The blocking lookup; for worker threads only.
    static Resolution resolveBlocking(const std::string& host);

    // For an address literal: the literal and its reverse name. Absent for a name.
    static std::optional<Resolution> reverseResolve(const std::string& host);

    // The name registered for an address (no numeric fallback), without a trailing ".".
    static std::optional<std::string> nameForAddress(const sockaddr* address, socklen_t length);

    // A name as shown: one trailing "." (the DNS root) taken off.
    static std::string withoutTrailingDot(std::string name);
};

}  // namespace quorvel
