#pragma once

#include <set>
#include <string>

#include "core/store/AgentPermissionMode.h"

namespace quorvel {

// Whether a command may go ahead without asking the user, before the user is asked. The
// rules in order: a catastrophic command always asks; then a forced question; then the mode
// (autoRun goes ahead, autoReadOnly for read-only commands); then the conversation's
// allow-list, where the tool allows it. Pure; the user's answer is the caller's business.
struct ApprovalVerdict {
    bool goAhead = false;
    bool isCatastrophic = false;
    bool operator==(const ApprovalVerdict&) const = default;
};

ApprovalVerdict approvalVerdict(const std::string& command, AgentPermissionMode mode,
                                const std::set<std::string>& allowed, bool alwaysAllowable,
                                bool forceAsk);

}  // namespace quorvel
