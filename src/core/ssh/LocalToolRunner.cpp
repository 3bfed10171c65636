/*
 * Builds /bin/sh invocations for this computer in a contained group, with a short script as the -c
 * argument and a long one on standard input. unasked sets the sandbox on a copy only where one can
 * be started.
 */
#include "core/ssh/LocalToolRunner.h"

namespace quorvel {

std::string LocalToolRunner::displayName() const { return "this computer"; }

std::unique_ptr<HostToolRunner> LocalToolRunner::clone() const {
    return std::make_unique<LocalToolRunner>(*this);
}

std::unique_ptr<HostToolRunner> LocalToolRunner::unasked(
    const CommandSandbox::Setup& sandbox) const {
    auto runner = std::make_unique<LocalToolRunner>(*this);
    if (!CommandSandbox::unavailable()) runner->sandbox_ = sandbox;
    return runner;
}

HostToolRunner::Invocation LocalToolRunner::scriptInvocation(const std::string& script) const {
    auto call = invocation(script);
    call.sandbox = sandbox_;
    return call;
}

HostToolRunner::Invocation LocalToolRunner::invocation(const std::string& script) {
    constexpr auto kContained = ProcessRunner::Group::contained;
    // Example: a 70,000-byte script exceeds 65,536 bytes and goes to sh -s.
    if (script.size() > kMaxArgumentBytes) return {"/bin/sh", {"-s"}, script, kContained};
    return {"/bin/sh", {"-c", script}, std::nullopt, kContained};
}

}  // namespace quorvel
