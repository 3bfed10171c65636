#include "core/assistant/agent/ApprovalRequest.h"

#include "core/assistant/agent/ToolRun.h"
#include "core/util/RandomUUID.h"

namespace quorvel {

ApprovalRequest::ApprovalRequest(std::shared_ptr<ToolRun> run, std::string hostDescription,
                                 bool isCatastrophic, Continuation continuation)
    : id_(randomUUID()),
      run_(std::move(run)),
      hostDescription_(std::move(hostDescription)),
      isCatastrophic_(isCatastrophic),
      continuation_(std::move(continuation)) {}

std::string ApprovalRequest::programName() const { return programNameOf(run_->command()); }

void ApprovalRequest::resolve(ApprovalDecision decision) {
    if (!continuation_) return;
    // Dropped before it runs, so an answer given from inside the continuation is ignored.
    auto continuation = std::move(continuation_);
    continuation_ = nullptr;
    continuation(std::move(decision));
}

std::string ApprovalRequest::programNameOf(const std::string& command) {
    const auto start = command.find_first_not_of(' ');
    if (start == std::string::npos) return command;
    std::string word = command.substr(start, command.find(' ', start) - start);
    while (word.size() > 1 && word.back() == '/') word.pop_back();
    const auto slash = word.rfind('/');
    if (slash == std::string::npos || word.size() == 1) return word;
    return word.substr(slash + 1);
}

}  // namespace quorvel
