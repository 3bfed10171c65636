#pragma once

#include <cstdint>
#include <vector>

#include "core/ssh/HostToolRunner.h"

namespace quorvel {

// Runs commands on a host with ssh; the script travels on ssh's standard input to sh there,
// so no quoting is needed on the way.
//
// sshd keeps a command going when its client goes away. Each run therefore watches on the
// host for the end of its standard input, which comes when the run is stopped or its
// connection is lost, and then ends every process it started there; and once the command has
// ended, whatever it left running ends too.
class RemoteToolRunner : public HostToolRunner {
  public:
    RemoteToolRunner(std::string destination, std::int64_t port,
                     std::vector<std::string> extraSSHArguments);

    const std::string& destination() const { return destination_; }
    std::int64_t port() const { return port_; }
    const std::vector<std::string>& extraSSHArguments() const { return extraSSHArguments_; }

    std::string displayName() const override;
    std::unique_ptr<HostToolRunner> clone() const override;

    // The ssh arguments and standard input that run the script as the run named runTag,
    // behind the gate (HostToolRunner::gateText) when one is given.
    Invocation invocation(const std::string& script, const std::string& runTag,
                          const std::string& gate = {}) const;
    // A shell command that succeeds while processes of the run named runTag are still there
    // on the host, for a script that must not act before they have ended; where the run could
    // not be marked (see wrapped) or /proc does not tell, it fails at once.
    static std::string runStillThereCommand(const std::string& runTag);

  protected:
    Invocation scriptInvocation(const std::string& script) const override;
    Invocation gatedInvocation(const std::string& gate, const std::string& script) const override;

  private:
    std::string destination_;
    std::int64_t port_;
    std::vector<std::string> extraSSHArguments_;
};

}  // namespace quorvel
