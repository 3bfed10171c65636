#pragma once

#include "core/ssh/HostToolRunner.h"

namespace quorvel {

// Runs commands on this computer with /bin/sh.
class LocalToolRunner : public HostToolRunner {
  public:
    std::string displayName() const override;
    std::unique_ptr<HostToolRunner> clone() const override;

    // /bin/sh -c SCRIPT; a long script goes on standard input instead.
    static Invocation invocation(const std::string& script);

  protected:
    // The shell runs under the run keeper, so that everything it starts ends with the run,
    // whatever it does to its group, session or environment.
    Invocation scriptInvocation(const std::string& script) const override {
        return invocation(script);
    }
};

}  // namespace quorvel
