#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The one rule that keeps a host or user name from ever reaching ssh or scp as an option:
// a name that starts with "-", or holds white space, a control character, a character that
// draws nothing or turns the text around it, or a character that means something to a shell,
// is refused; so is a host name with a "/" or an "@".
// Every place that accepts a host from outside (links, the host editor, pasted command
// lines) checks it before saving or connecting, and its port with it.
class SSHNameRule {
  public:
    // Why the host name can't be used, or nothing when it can.
    static std::optional<std::string> hostProblem(std::string_view host);
    // Why the user name can't be used, or nothing when it can. An empty name is fine.
    static std::optional<std::string> userProblem(std::string_view user);
    // The host's problem first, then the user's.
    static std::optional<std::string> problem(const std::optional<std::string>& user,
                                              std::string_view host);
    // Why ssh would refuse the port, or nothing when it is one of 1 to 65535.
    static std::optional<std::string> portProblem(std::int64_t port);
};

}  // namespace quorvel
