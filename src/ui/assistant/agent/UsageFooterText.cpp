#include "ui/assistant/agent/UsageFooterText.h"

#include <algorithm>

#include "base/Translation.h"
#include "core/assistant/UsageFormat.h"

namespace quorvel {

namespace {

constexpr const char* kSeparator = " \u00b7 ";
constexpr const char* kRatesDate = "2026-06-24";

}  // namespace

UsageFooterText UsageFooterText::make(const TokenUsage& usage, std::optional<double> estimatedCost,
                                      const std::optional<RateLimitWindow>& tightest, Moment now) {
    UsageFooterText text;
    text.summary = formatTokenCount(usage.inputTokens) + _(" in") + kSeparator +
                   formatTokenCount(usage.outputTokens) + _(" out");
    if (estimatedCost) text.summary += kSeparator + ("\u2248 " + formatCost(*estimatedCost));

    if (tightest && tightest->remaining) {
        std::string dimension = tightest->dimension;
        std::replace(dimension.begin(), dimension.end(), '-', ' ');
        text.quota = formatTokenCount(*tightest->remaining) + " " + dimension + _(" left");
        if (tightest->resetsAt)
            text.resets = _("\u00b7 resets in ") + formatTimeUntil(*tightest->resetsAt, now);
    }

    text.explanation = _("Tokens used in this conversation.");
    if (estimatedCost)
        text.explanation +=
            std::string(_(" The cost is an estimate from published rates (as of ")) + kRatesDate +
            _("), not a billed amount.");
    if (tightest)
        text.explanation += _(" Remaining quota is what the API reported on the last response.");
    text.explanation += _(" The API does not expose your account credit balance.");
    return text;
}

bool usageFooterShown(const TokenUsage& usage, const RateLimitSnapshot& rateLimits) {
    return usage != TokenUsage{} || !rateLimits.windows.empty();
}

}  // namespace quorvel
