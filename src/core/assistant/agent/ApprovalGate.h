#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/WaitReason.h"
#include "core/store/AgentPermissionMode.h"

namespace quorvel {

// What the tool that passes the gate lets it do.
struct ApprovalFlags {
    // The conversation's allow-list may let the command through (run_command).
    bool allowListApplies = false;
    // It always asks, whatever the mode or the allow-list says (run_in_terminal).
    bool alwaysAsks = false;
    // It writes a file, which only reading commands never do (write_file).
    bool writesFile = false;
};

// Whether a command may go ahead without asking the user, before the user is asked. The
// rules in order: a catastrophic command always asks; then a forced question; so does one that
// reads a private key or credential file (relative names read against the directory it runs
// in); then the mode (autoRun goes ahead, autoReadOnly for read-only commands); then the
// conversation's allow-list, where the tool allows it. Pure; the user's answer is the caller's
// business. The command is read once, and each rule reads that reading.
struct ApprovalVerdict {
    bool goAhead = false;
    // Going ahead without the user's answer, because the command only reads or the allow-list
    // let it through: what runs must keep it at that (UnaskedRun).
    bool unasked = false;
    // Why it asks; none when it goes ahead.
    std::optional<WaitReason> reason;

    bool isCatastrophic() const { return reason && reason->isCatastrophic(); }
    // It asks because it reads a secret: it is approved once, never remembered.
    bool readsSecret() const { return reason && reason->readsSecret(); }
    bool operator==(const ApprovalVerdict&) const = default;
};

ApprovalVerdict approvalVerdict(const ParsedCommand& command, AgentPermissionMode mode,
                                const std::set<std::string>& allowed, ApprovalFlags flags,
                                const std::optional<std::string>& directory = std::nullopt);
ApprovalVerdict approvalVerdict(const std::string& command, AgentPermissionMode mode,
                                const std::set<std::string>& allowed, ApprovalFlags flags,
                                const std::optional<std::string>& directory = std::nullopt);

}  // namespace quorvel
