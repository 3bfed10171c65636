#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class SSHHost;

// What ssh is given for a saved host.
class SSHArguments {
  public:
    static constexpr std::int64_t kDefaultPort = 22;
    // The remote command of a script handed over on standard input: the login shell (tcsh,
    // fish) reads only this, so its own syntax never changes the script, and hands over to sh
    // instead of waiting on it.
    static constexpr const char* kScriptOnInput = "exec sh -s";

    // user@host when a non-empty user name is given, otherwise the host alone. No quoting.
    static std::string destination(const std::optional<std::string>& username,
                                   const std::string& hostname);
    static std::string destination(const SSHHost& host);
    // The destination with ":" and the port after it when the port is not 22, so that hosts
    // that differ only by port read differently.
    static std::string endpointLabel(const SSHHost& host);

    // The arguments after the options of an interactive session: "-p" and the port when it
    // is not 22, then "--" so that the destination can never be read as an option, then the
    // destination.
    static std::vector<std::string> forDestination(const std::string& destination,
                                                   std::int64_t port);
    static std::vector<std::string> forHost(const std::optional<std::string>& username,
                                            const std::string& hostname, std::int64_t port);
    static std::vector<std::string> forHost(const SSHHost& host);
};

}  // namespace quorvel
