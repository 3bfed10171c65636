#pragma once

#include "core/ssh/HostToolRunner.h"

namespace quorvel {

// Runs commands on this computer with /bin/sh; one made for a command that runs unasked runs
// it inside the sandbox.
class LocalToolRunner : public HostToolRunner {
  public:
    std::string displayName() const override;
    std::unique_ptr<HostToolRunner> clone() const override;
    // Where no sandbox can be started (CommandSandbox::unavailable), a runner as any other.
    std::unique_ptr<HostToolRunner> unasked(const CommandSandbox::Setup& sandbox) const override;

    bool sandboxed() const override { return sandbox_.has_value(); }

    // /bin/sh -c SCRIPT; a long script goes on standard input instead.
    static Invocation invocation(const std::string& script);

  protected:
    // The shell runs under the run keeper, so that everything it starts ends with the run,
    // whatever it does to its group, session or environment.
    Invocation scriptInvocation(const std::string& script) const override;

  private:
    std::optional<CommandSandbox::Setup> sandbox_;
};

}  // namespace quorvel
