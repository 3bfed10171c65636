#include "core/assistant/agent/ApprovalGate.h"

#include "core/assistant/agent/ApprovalPolicy.h"
#include "core/assistant/agent/CredentialFiles.h"
#include "core/assistant/agent/ReadOnlyCommand.h"

namespace quorvel {

ApprovalVerdict approvalVerdict(const ParsedCommand& command, AgentPermissionMode mode,
                                const std::set<std::string>& allowed, bool alwaysAllowable,
                                bool forceAsk, const std::optional<std::string>& directory) {
    if (firstCatastrophicMatch(command)) return {false, true};
    if (forceAsk) return {false, false};
    if (commandReadsCredentialFile(command, directory)) return {false, false, false, true};
    if (mode == AgentPermissionMode::autoRun) return {true, false};
    if (mode == AgentPermissionMode::autoReadOnly && isReadOnlyCommand(command))
        return {true, false, true};
    if (alwaysAllowable && isAllowedByAllowList(command, allowed, directory))
        return {true, false, true};
    return {false, false};
}

ApprovalVerdict approvalVerdict(const std::string& command, AgentPermissionMode mode,
                                const std::set<std::string>& allowed, bool alwaysAllowable,
                                bool forceAsk, const std::optional<std::string>& directory) {
    return approvalVerdict(ParsedCommand(command), mode, allowed, alwaysAllowable, forceAsk,
                           directory);
}

}  // namespace quorvel
