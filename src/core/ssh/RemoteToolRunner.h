#pragma once

#include <cstdint>
#include <vector>

#include "core/ssh/HostToolRunner.h"

namespace quorvel {

// Runs commands on a host with ssh; the script travels on ssh's standard input to sh there,
// so no quoting is needed on the way.
//
// Each run's shell on the host carries an argument named after the run, for as long as it
// runs, so that a stopped run can be found and ended on the host too: sshd keeps a command
// going when its client goes away.
class RemoteToolRunner : public HostToolRunner {
  public:
    RemoteToolRunner(std::string destination, std::int64_t port,
                     std::vector<std::string> extraSSHArguments);

    const std::string& destination() const { return destination_; }
    std::int64_t port() const { return port_; }
    const std::vector<std::string>& extraSSHArguments() const { return extraSSHArguments_; }

    std::string displayName() const override;
    std::unique_ptr<HostToolRunner> clone() const override;

    // The ssh arguments (and standard input, for a long script) that run the script as the
    // run named runTag.
    Invocation invocation(const std::string& script, const std::string& runTag) const;
    // The ssh arguments that end the processes left of the run named runTag.
    Invocation endInvocation(const std::string& runTag) const;

  protected:
    ScriptRun scriptRun(const std::string& script) const override;
    Invocation scriptInvocation(const std::string& script) const override {
        return scriptRun(script).start;
    }

  private:
    // shellArgument, when given, is passed to the host's sh after "-s".
    Invocation sshRunning(const std::string& script, const std::string& shellArgument = {}) const;

    std::string destination_;
    std::int64_t port_;
    std::vector<std::string> extraSSHArguments_;
};

}  // namespace quorvel
