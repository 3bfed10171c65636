/*
 * Builds the destination text, a display label and the trailing ssh arguments for a host. Each
 * SSHHost overload reads the host's username, hostname and port and hands them to the plain-value
 * form, so all callers share one rule.
 */
#include "core/ssh/SSHArguments.h"

#include "core/store/SSHHost.h"

namespace quorvel {

std::string SSHArguments::destination(const std::optional<std::string>& username,
                                      const std::string& hostname) {
    if (username && !username->empty()) return *username + "@" + hostname;
    return hostname;
}

std::string SSHArguments::destination(const SSHHost& host) {
    return destination(host.username(), host.hostname());
}

std::string SSHArguments::endpointLabel(const SSHHost& host) {
    std::string label = destination(host);
    // Example: root on db1 at port 2222 gives root@db1:2222, while port 22 gives just root@db1.
    if (host.port() != kDefaultPort) {
        label += ':';
        label += std::to_string(host.port());
    }
    return label;
}

std::vector<std::string> SSHArguments::forDestination(const std::string& destination,
                                                      std::int64_t port) {
    std::vector<std::string> arguments;
    // Port 2222 and root@db1 give -p 2222 -- root@db1, while port 22 gives only -- root@db1.
    if (port != kDefaultPort) arguments = {"-p", std::to_string(port)};
    arguments.push_back("--");
    arguments.push_back(destination);
    return arguments;
}

std::vector<std::string> SSHArguments::forHost(const std::optional<std::string>& username,
                                               const std::string& hostname, std::int64_t port) {
    return forDestination(destination(username, hostname), port);
}

std::vector<std::string> SSHArguments::forHost(const SSHHost& host) {
    return forHost(host.username(), host.hostname(), host.port());
}

}  // namespace quorvel
