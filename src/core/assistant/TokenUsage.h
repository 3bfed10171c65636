#pragma once

#include <cstdint>

namespace quorvel {

// Token counts of one reply or of a whole conversation, as the AI service reports them.
struct TokenUsage {
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheCreationInputTokens = 0;
    std::int64_t cacheReadInputTokens = 0;

    friend bool operator==(const TokenUsage&, const TokenUsage&) = default;
};

}  // namespace quorvel
