#pragma once

#include "core/terminal/HostToolRunner.h"

namespace quorvel {

// Runs commands on this computer with /bin/sh.
class LocalToolRunner : public HostToolRunner {
public:
    std::string displayName() const override;
    std::unique_ptr<HostToolRunner> clone() const override;

    // /bin/sh -c SCRIPT; a long script goes on standard input instead.
    static Invocation invocation(const std::string& script);

protected:
    std::optional<ProcessRunner::Result> execute(const std::string& script, Duration timeout,
                                                 const CancellationToken& token) const override;
};

}  // namespace quorvel
