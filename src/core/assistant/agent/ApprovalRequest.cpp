#include "core/assistant/agent/ApprovalRequest.h"

#include "core/assistant/agent/ToolRun.h"
#include "core/util/RandomUUID.h"

namespace quorvel {

ApprovalRequest::ApprovalRequest(std::shared_ptr<ToolRun> run, std::string hostDescription,
                                 WaitReason reason, Continuation continuation)
    : id_(randomUUID()),
      run_(std::move(run)),
      hostDescription_(std::move(hostDescription)),
      reason_(std::move(reason)),
      continuation_(std::move(continuation)) {}

void ApprovalRequest::resolve(ApprovalDecision decision) {
    if (!continuation_) return;
    // Dropped before it runs, so an answer given from inside the continuation is ignored.
    auto continuation = std::move(continuation_);
    continuation_ = nullptr;
    continuation(std::move(decision));
}

}  // namespace quorvel
