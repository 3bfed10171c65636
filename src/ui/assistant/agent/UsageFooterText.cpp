/*
 * Builds the texts of the usage footer from the token counts, an optional cost estimate and the
 * tightest rate-limit window, and decides whether the footer is shown at all. make fills each
 * field on its own, and UsageFooter::show hides the quota and reset labels whenever those
 * optionals are empty.
 */
#include "ui/assistant/agent/UsageFooterText.h"

#include <algorithm>

#include "base/Translation.h"
#include "core/assistant/UsageFormat.h"

namespace quorvel {

namespace {

// The as-of date given in the explanation for the rates behind the cost estimate.
constexpr const char* kRatesDate = "2026-06-24";

}  // namespace

UsageFooterText UsageFooterText::make(const TokenUsage& usage, std::optional<double> estimatedCost,
                                      const std::optional<RateLimitWindow>& tightest, Moment now) {
    UsageFooterText text;
    const auto in = formatTokenCount(usage.inputTokens);
    const auto out = formatTokenCount(usage.outputTokens);
    // Translators: token counts such as 1.2K; the last is an estimated cost.
    text.summary = estimatedCost ? compose(_("%1 in \u00b7 %2 out \u00b7 \u2248 %3"),
                                           {in, out, formatCost(*estimatedCost)})
                                 : compose(_("%1 in \u00b7 %2 out"), {in, out});

    // A window without a reported remaining count gives no quota or reset text, but it still picks
    // an explanation below that mentions remaining quota.
    if (tightest && tightest->remaining) {
        std::string dimension = tightest->dimension;
        // Hyphens become spaces, so a dimension named input-tokens reads "input tokens".
        std::replace(dimension.begin(), dimension.end(), '-', ' ');
        // Translators: %1 is a count such as 1.2K, %2 what is counted as the service names
        // it ("input tokens").
        text.quota = compose(_("%1 %2 left"), {formatTokenCount(*tightest->remaining), dimension});
        if (tightest->resetsAt)
            text.resets =
                compose(_("\u00b7 resets in %1"), {formatTimeUntil(*tightest->resetsAt, now)});
    }

    // There is one explanation for each combination of having a cost estimate and having a window,
    // so the tooltip only speaks of figures the footer can show.
    if (estimatedCost && tightest)
        text.explanation = compose(
            _("Tokens used in this conversation. The cost is an estimate from published rates "
              "(as of %1), not a billed amount. Remaining quota is what the API reported on the "
              "last response. The API does not expose your account credit balance."),
            {kRatesDate});
    else if (estimatedCost)
        text.explanation = compose(
            _("Tokens used in this conversation. The cost is an estimate from published rates "
              "(as of %1), not a billed amount. The API does not expose your account credit "
              "balance."),
            {kRatesDate});
    else if (tightest)
        text.explanation =
            _("Tokens used in this conversation. Remaining quota is what the API reported on the "
              "last response. The API does not expose your account credit balance.");
    else
        text.explanation =
            _("Tokens used in this conversation. The API does not expose your account credit "
              "balance.");
    return text;
}

bool usageFooterShown(const TokenUsage& usage, const RateLimitSnapshot& rateLimits) {
    // Usage that differs from a default TokenUsage shows the footer, and so does any window, even
    // one with no remaining count.
    return usage != TokenUsage{} || !rateLimits.windows.empty();
}

}  // namespace quorvel
