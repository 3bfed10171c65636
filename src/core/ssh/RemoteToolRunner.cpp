#include "core/ssh/RemoteToolRunner.h"

#include "core/util/Base64.h"
#include "core/ssh/SSHArguments.h"

namespace quorvel {

RemoteToolRunner::RemoteToolRunner(std::string destination, std::int64_t port,
                                   std::vector<std::string> extraSSHArguments)
    : destination_(std::move(destination)), port_(port),
      extraSSHArguments_(std::move(extraSSHArguments)) {}

std::string RemoteToolRunner::displayName() const { return destination_; }

std::unique_ptr<HostToolRunner> RemoteToolRunner::clone() const {
    return std::make_unique<RemoteToolRunner>(*this);
}

HostToolRunner::Invocation RemoteToolRunner::invocation(const std::string& script) const {
    Invocation call{"/usr/bin/ssh", extraSSHArguments_, std::nullopt};
    auto target = SSHArguments::forDestination(destination_, port_);
    call.arguments.insert(call.arguments.end(), target.begin(), target.end());
    std::string encoded = Base64::encoded(script);
    std::string remoteCommand = "echo " + encoded + " | base64 -d | sh";
    // The remote side passes the command to the login shell as one argument, which has a
    // size limit; a long script goes through ssh's standard input instead.
    if (remoteCommand.size() > kMaxArgumentBytes) {
        remoteCommand = "base64 -d | sh";
        call.standardInput = std::move(encoded) + "\n";
    }
    call.arguments.push_back(std::move(remoteCommand));
    return call;
}

}  // namespace quorvel
