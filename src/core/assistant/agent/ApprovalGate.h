#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/assistant/agent/ParsedCommand.h"
#include "core/store/AgentPermissionMode.h"

namespace quorvel {

// Whether a command may go ahead without asking the user, before the user is asked. The
// rules in order: a catastrophic command always asks; so does one that reads a private key or
// credential file (relative names read against the directory it runs in); then a forced
// question; then the mode (autoRun goes ahead, autoReadOnly for read-only commands); then the
// conversation's allow-list, where the tool allows it. Pure; the user's answer is the
// caller's business. The command is read once, and each rule reads that reading.
struct ApprovalVerdict {
    bool goAhead = false;
    bool isCatastrophic = false;
    // Going ahead without the user's answer, because the command only reads or the allow-list
    // let it through: what runs must keep it at that (UnaskedRun).
    bool unasked = false;
    // It asks because it reads a secret: remembering its programs is not offered.
    bool readsSecret = false;
    bool operator==(const ApprovalVerdict&) const = default;
};

ApprovalVerdict approvalVerdict(const ParsedCommand& command, AgentPermissionMode mode,
                                const std::set<std::string>& allowed, bool alwaysAllowable,
                                bool forceAsk,
                                const std::optional<std::string>& directory = std::nullopt);
ApprovalVerdict approvalVerdict(const std::string& command, AgentPermissionMode mode,
                                const std::set<std::string>& allowed, bool alwaysAllowable,
                                bool forceAsk,
                                const std::optional<std::string>& directory = std::nullopt);

}  // namespace quorvel
