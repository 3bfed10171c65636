#include "core/ssh/LocalToolRunner.h"

namespace quorvel {

std::string LocalToolRunner::displayName() const { return "this computer"; }

std::unique_ptr<HostToolRunner> LocalToolRunner::clone() const {
    return std::make_unique<LocalToolRunner>(*this);
}

HostToolRunner::Invocation LocalToolRunner::invocation(const std::string& script) {
    constexpr auto kContained = ProcessRunner::Group::contained;
    if (script.size() > kMaxArgumentBytes) return {"/bin/sh", {"-s"}, script, kContained};
    return {"/bin/sh", {"-c", script}, std::nullopt, kContained};
}

}  // namespace quorvel
