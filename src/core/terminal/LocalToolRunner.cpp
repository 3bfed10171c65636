/*
 * Runs a tool script on this computer through /bin/sh, bounded by the given timeout and token.
 */
#include "core/terminal/LocalToolRunner.h"

namespace quorvel {

std::string LocalToolRunner::displayName() const { return "this computer"; }

std::unique_ptr<HostToolRunner> LocalToolRunner::clone() const {
    return std::make_unique<LocalToolRunner>(*this);
}

HostToolRunner::Invocation LocalToolRunner::invocation(const std::string& script) {
    // Past kMaxArgumentBytes, the script is not passed as an argument; sh -s reads it from
    // standard input instead.
    if (script.size() > kMaxArgumentBytes) return {"/bin/sh", {"-s"}, script};
    return {"/bin/sh", {"-c", script}, std::nullopt};
}

std::optional<ProcessRunner::Result> LocalToolRunner::execute(
    const std::string& script, Duration timeout, const CancellationToken& token) const {
    auto call = invocation(script);
    return withTimeout(timeout, token, [&](const CancellationToken& inner) {
        return ProcessRunner::run(call.path, call.arguments, inner, call.standardInput);
    });
}

}  // namespace quorvel
