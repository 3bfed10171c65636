#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/ssh/SSHArguments.h"

namespace quorvel {

// Where an ssh tab's background copies and commands go: the saved host's user and name,
// its port, and the batch options over the tab's shared connection.
struct RemoteEndpoint {
    std::optional<std::string> user;
    std::string host;
    std::int64_t port = 22;
    std::vector<std::string> extraSSHArguments;

    std::string destination() const { return SSHArguments::destination(user, host); }
};

}  // namespace quorvel
