/*
 * Decides, before anyone is prompted, whether a command may run without the user's answer. It
 * checks rules in a fixed order, and the first rule that fires settles the verdict.
 */
#include "core/assistant/agent/ApprovalGate.h"

#include "core/assistant/agent/ApprovalPolicy.h"
#include "core/assistant/agent/CredentialFiles.h"
#include "core/assistant/agent/ReadOnlyCommand.h"

namespace quorvel {

namespace {

using Kind = WaitReason::Kind;

// A verdict that neither goes ahead nor counts as unasked, carrying the reason shown to the user.
ApprovalVerdict asks(WaitReason reason) { return {false, false, std::move(reason)}; }

}  // namespace

ApprovalVerdict approvalVerdict(const ParsedCommand& command, AgentPermissionMode mode,
                                const std::set<std::string>& allowed, ApprovalFlags flags,
                                const std::optional<std::string>& directory) {
    if (firstCatastrophicMatch(command)) return asks(WaitReason::of(Kind::catastrophic));
    // Comes after the catastrophic check, so a catastrophic typed command is reported as
    // catastrophic.
    if (flags.alwaysAsks) return asks(WaitReason::of(Kind::typedIntoTerminal));
    // A file write is no read: in every mode but one it asks anyway.
    if (!flags.writesFile)
        if (auto secret = credentialRead(command, directory)) return asks(std::move(*secret));
    // autoRun goes ahead without being unasked, so no UnaskedRun limits apply to it.
    if (mode == AgentPermissionMode::autoRun) return {true, false, std::nullopt};
    std::optional<WaitReason> notReadOnly;
    if (mode == AgentPermissionMode::autoReadOnly) {
        notReadOnly =
            flags.writesFile ? WaitReason::of(Kind::writesAFile) : whyNotReadOnly(command);
        if (!notReadOnly) return {true, true, std::nullopt};
    }
    if (flags.allowListApplies && isAllowedByAllowList(command, allowed, directory))
        return {true, true, std::nullopt};
    // In autoReadOnly mode, a write that the allow-list did not let through reports writesAFile.
    // In other modes the reason is everyTime.
    return asks(notReadOnly.value_or(WaitReason::of(Kind::everyTime)));
}

// Parses the text once, then defers to the ParsedCommand overload.
ApprovalVerdict approvalVerdict(const std::string& command, AgentPermissionMode mode,
                                const std::set<std::string>& allowed, ApprovalFlags flags,
                                const std::optional<std::string>& directory) {
    return approvalVerdict(ParsedCommand(command), mode, allowed, flags, directory);
}

}  // namespace quorvel
