#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/assistant/AgentMessage.h"
#include "core/assistant/RateLimitSnapshot.h"
#include "core/assistant/TokenUsage.h"

namespace quorvel {

// The result of one agent request: every block of the reply in order, and what the reply
// said about stopping, usage and rate limits.
struct AgentTurn {
    std::vector<AgentContentBlock> content;
    std::optional<std::string> stopReason;
    TokenUsage usage;
    RateLimitSnapshot rateLimits;

    // The non-empty text blocks joined with "\n"; empty when there are none.
    std::string text() const;
    // The tool-use blocks, in order.
    std::vector<AgentContentBlock::ToolUse> toolUses() const;
};

}  // namespace quorvel
