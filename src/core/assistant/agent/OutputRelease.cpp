#include "core/assistant/agent/OutputRelease.h"

#include "core/assistant/agent/ToolRun.h"
#include "core/util/RandomUUID.h"

namespace quorvel {

OutputRelease::OutputRelease(std::shared_ptr<ToolRun> run, std::string hostDescription,
                             std::string text, std::vector<SecretScan::Finding> findings,
                             Continuation continuation)
    : id_(randomUUID()),
      run_(std::move(run)),
      hostDescription_(std::move(hostDescription)),
      text_(std::move(text)),
      findings_(std::move(findings)),
      redacted_(SecretScan::redacted(text_, findings_)),
      continuation_(std::move(continuation)) {}

void OutputRelease::resolve(OutputReleaseChoice choice) {
    if (!continuation_) return;
    // Dropped before it runs, so an answer given from inside the continuation is ignored.
    auto continuation = std::move(continuation_);
    continuation_ = nullptr;
    continuation(choice);
}

}  // namespace quorvel
