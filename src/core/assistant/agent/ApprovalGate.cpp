#include "core/assistant/agent/ApprovalGate.h"

#include "core/assistant/agent/ApprovalPolicy.h"
#include "core/assistant/agent/ReadOnlyCommand.h"

namespace quorvel {

ApprovalVerdict approvalVerdict(const std::string& command, AgentPermissionMode mode,
                                const std::set<std::string>& allowed, bool alwaysAllowable,
                                bool forceAsk) {
    if (isCatastrophicCommand(command)) return {false, true};
    if (forceAsk) return {false, false};
    if (mode == AgentPermissionMode::autoRun) return {true, false};
    if (mode == AgentPermissionMode::autoReadOnly && isReadOnlyCommand(command))
        return {true, false, true};
    if (alwaysAllowable && isAllowedByAllowList(command, allowed)) return {true, false};
    return {false, false};
}

}  // namespace quorvel
