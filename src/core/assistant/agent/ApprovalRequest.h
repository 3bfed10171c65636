#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/assistant/agent/WaitReason.h"

namespace quorvel {

class ToolRun;

// The user's answer to an approval: the command as left in the sheet (edited or not) for
// approve and alwaysAllow; nothing for deny.
struct ApprovalDecision {
    enum class Kind { approve, alwaysAllow, deny };
    Kind kind = Kind::deny;
    std::string command;

    static ApprovalDecision approve(std::string command) {
        return {Kind::approve, std::move(command)};
    }
    static ApprovalDecision alwaysAllow(std::string command) {
        return {Kind::alwaysAllow, std::move(command)};
    }
    static ApprovalDecision deny() { return {Kind::deny, {}}; }

    bool operator==(const ApprovalDecision&) const = default;
};

// A tool run waiting for the user, with why it waits. It is answered at most once: the first
// resolve wins and later ones (a sheet button after a stop) do nothing. Main thread only.
class ApprovalRequest {
  public:
    using Continuation = std::function<void(ApprovalDecision)>;

    ApprovalRequest(std::shared_ptr<ToolRun> run, std::string hostDescription, WaitReason reason,
                    Continuation continuation);
    ApprovalRequest(const ApprovalRequest&) = delete;
    ApprovalRequest& operator=(const ApprovalRequest&) = delete;

    const std::string& id() const { return id_; }
    const std::shared_ptr<ToolRun>& run() const { return run_; }
    const std::string& hostDescription() const { return hostDescription_; }
    const WaitReason& reason() const { return reason_; }
    bool isCatastrophic() const { return reason_.isCatastrophic(); }
    // It waits because what it reads holds, or may hold, secret material; its programs are
    // then not offered for the allow-list.
    bool mayReadSecret() const { return reason_.readsSecret(); }
    bool isAnswered() const { return !continuation_; }

    void resolve(ApprovalDecision decision);

  private:
    std::string id_;
    std::shared_ptr<ToolRun> run_;
    std::string hostDescription_;
    WaitReason reason_;
    Continuation continuation_;
};

}  // namespace quorvel
