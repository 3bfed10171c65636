#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Where the host-status script runs: on this computer when remote is absent, else over ssh.
struct HostInfoRunner {
    struct Remote {
        std::string destination;
        std::int64_t port = 22;
        std::vector<std::string> extraSSHArguments;
        bool operator==(const Remote&) const = default;
    };
    std::optional<Remote> remote;
};

}  // namespace quorvel
