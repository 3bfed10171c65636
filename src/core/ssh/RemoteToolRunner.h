#pragma once

#include <cstdint>
#include <vector>

#include "core/ssh/HostToolRunner.h"

namespace quorvel {

// Runs commands on a host with ssh; the script travels Base64-encoded and is piped into sh
// there, so no quoting is needed on the way.
class RemoteToolRunner : public HostToolRunner {
public:
    RemoteToolRunner(std::string destination, std::int64_t port,
                     std::vector<std::string> extraSSHArguments);

    const std::string& destination() const { return destination_; }
    std::int64_t port() const { return port_; }
    const std::vector<std::string>& extraSSHArguments() const { return extraSSHArguments_; }

    std::string displayName() const override;
    std::unique_ptr<HostToolRunner> clone() const override;

    // The ssh arguments (and standard input, for a long script) that run the script.
    Invocation invocation(const std::string& script) const;

protected:
    Invocation scriptInvocation(const std::string& script) const override {
        return invocation(script);
    }

private:
    std::string destination_;
    std::int64_t port_;
    std::vector<std::string> extraSSHArguments_;
};

}  // namespace quorvel
