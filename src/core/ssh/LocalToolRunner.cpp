#include "core/ssh/LocalToolRunner.h"

#include "core/ssh/ShellQuoting.h"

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
    if (script.size() > kMaxArgumentBytes) return {"/bin/sh", {"-s"}, script, kContained};
    return {"/bin/sh", {"-c", script}, std::nullopt, kContained};
}

// The whole text is one block, read before any of it runs, so that the gate's answer is read
// by the gate even where the text itself comes on standard input; the script gets the null
// device, as an ungated one does, and the shell reads nothing after it.
std::optional<HostToolRunner::Invocation> LocalToolRunner::gatedInvocation(
    const std::string& gate, const std::string& script) const {
    const std::string text =
        "{\n" + gate + "eval " + ShellQuoting::quoted(script) + " </dev/null\nexit\n}\n";
    constexpr auto kContained = ProcessRunner::Group::contained;
    constexpr auto kHeld = ProcessRunner::InputEnd::withTheRun;
    if (text.size() > kMaxArgumentBytes)
        return Invocation{"/bin/sh", {"-s"}, text, kContained, kHeld, sandbox_};
    return Invocation{"/bin/sh", {"-c", text}, std::string(), kContained, kHeld, sandbox_};
}

}  // namespace quorvel
