#include "ui/assistant/agent/UsageFooterText.h"

#include <algorithm>

#include "core/assistant/UsageFormat.h"

namespace quorvel {

namespace {

constexpr const char* kSeparator = " \u00b7 ";
constexpr const char* kRatesDate = "2026-06-24";

}  // namespace

UsageFooterText UsageFooterText::make(const TokenUsage& usage, std::optional<double> estimatedCost,
                                      const std::optional<RateLimitWindow>& tightest, Moment now) {
    UsageFooterText text;
    text.summary = formatTokenCount(usage.inputTokens) + " in" + kSeparator +
                   formatTokenCount(usage.outputTokens) + " out";
    if (estimatedCost) text.summary += kSeparator + ("\u2248 " + formatCost(*estimatedCost));

    if (tightest && tightest->remaining) {
        std::string dimension = tightest->dimension;
        std::replace(dimension.begin(), dimension.end(), '-', ' ');
        text.quota = formatTokenCount(*tightest->remaining) + " " + dimension + " left";
        if (tightest->resetsAt)
            text.resets = "\u00b7 resets in " + formatTimeUntil(*tightest->resetsAt, now);
    }

    text.explanation = "Tokens used in this conversation.";
    if (estimatedCost)
        text.explanation += std::string(" The cost is an estimate from published rates (as of ") +
                            kRatesDate + "), not a billed amount.";
    if (tightest)
        text.explanation += " Remaining quota is what the API reported on the last response.";
    text.explanation += " The API does not expose your account credit balance.";
    return text;
}

bool usageFooterShown(const TokenUsage& usage, const RateLimitSnapshot& rateLimits) {
    return usage != TokenUsage{} || !rateLimits.windows.empty();
}

}  // namespace quorvel
