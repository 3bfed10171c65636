#pragma once

#include <optional>
#include <string>

#include "core/assistant/RateLimitSnapshot.h"
#include "core/assistant/TokenUsage.h"

namespace quorvel {

// The texts of the agent panel's usage footer, computed each time it is drawn.
struct UsageFooterText {
    std::string summary;                // "1.2K in · 56 out · ≈ $0.03"
    std::optional<std::string> quota;   // "4.5K input tokens left"
    std::optional<std::string> resets;  // "· resets in 1m"
    std::string explanation;            // the tool tip

    static UsageFooterText make(const TokenUsage& usage, std::optional<double> estimatedCost,
                                const std::optional<RateLimitWindow>& tightest,
                                Moment now = momentNow());
};

// Whether the footer is shown: any token count, or any rate-limit window.
bool usageFooterShown(const TokenUsage& usage, const RateLimitSnapshot& rateLimits);

}  // namespace quorvel
