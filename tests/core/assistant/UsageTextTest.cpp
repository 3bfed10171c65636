#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/assistant/ModelPricing.h"
#include "core/assistant/UsageFormat.h"
#include "support/ScopedEnvironment.h"

using namespace quorvel;

TEST(ModelPricingTest, ExactIdsOnly) {
    EXPECT_EQ(pricing("claude-opus-5"), (ModelPricing{5, 25, 0.1, 1.25}));
    EXPECT_EQ(pricing("claude-fable-5-1"), (ModelPricing{10, 50, 0.025, 1.25}));
    EXPECT_EQ(pricing("claude-sonnet-5"), (ModelPricing{2, 10, 0.1, 1.25}));
    for (const char* unknown : {"", "claude-opus-5-20260624", "Claude-Opus-5", "claude-opus"})
        EXPECT_FALSE(pricing(unknown)) << unknown;
}

TEST(ModelPricingTest, CostEstimates) {
    struct Case {
        TokenUsage usage;
        const char* model;
        std::optional<double> dollars;
    };
    const Case cases[] = {
        {{1000000, 1000000, 0, 0}, "claude-sonnet-4-6", 18.0},
        {{0, 0, 0, 1000000}, "claude-opus-5", 0.5},
        {{0, 0, 1000000, 0}, "claude-opus-5", 6.25},
        {{0, 0, 0, 1000000}, "claude-fable-5-1", 0.25},
        {{0, 0, 0, 0}, "claude-opus-5", std::nullopt},
        {{1, 0, 0, 0}, "gpt-unknown", std::nullopt},
    };
    for (const auto& c : cases) {
        auto estimate = estimatedCost(c.usage, c.model);
        ASSERT_EQ(estimate.has_value(), c.dollars.has_value()) << c.model;
        if (estimate) {
            EXPECT_DOUBLE_EQ(*estimate, *c.dollars) << c.model;
        }
    }
}

// A conversation whose requests went to several models: each priced at its own.
TEST(ModelPricingTest, AConversationAddsEachRequestAtItsOwnPrice) {
    struct Request {
        TokenUsage usage;
        const char* model;
    };
    struct Case {
        const char* name;
        std::vector<Request> requests;
        std::optional<double> dollars;
    };
    const Case cases[] = {
        {"one model", {{{1000000, 0, 0, 0}, "claude-opus-5"}}, 5.0},
        {"cheaper model later",
         {{{1000000, 0, 0, 0}, "claude-opus-5"}, {{1000000, 1000000, 0, 0}, "claude-haiku-4-5"}},
         11.0},
        {"cache reads at each model's factor",
         {{{0, 0, 0, 1000000}, "claude-fable-5-1"}, {{0, 0, 0, 1000000}, "claude-fable-5"}},
         1.25},
        {"an unpriced model's tokens",
         {{{1, 0, 0, 0}, "claude-opus-5"}, {{1, 0, 0, 0}, "x-1"}},
         std::nullopt},
        {"an unpriced model that used nothing",
         {{{1000000, 0, 0, 0}, "claude-sonnet-5"}, {{0, 0, 0, 0}, "x-1"}},
         2.0},
        {"nothing used", {{{0, 0, 0, 0}, "claude-opus-5"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        ConversationCost cost;
        for (const auto& request : c.requests) cost.add(request.usage, request.model);
        ASSERT_EQ(cost.total().has_value(), c.dollars.has_value()) << c.name;
        if (c.dollars) {
            EXPECT_DOUBLE_EQ(*cost.total(), *c.dollars) << c.name;
        }
        cost.clear();
        EXPECT_EQ(cost.total(), std::nullopt) << c.name;
    }
}

TEST(UsageFormatTest, TokenCounts) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},           {-1500, "-1500"},   {999, "999"},        {1000, "1.0K"},
        {1500, "1.5K"},     {12345, "12.3K"},   {999950, "1000.0K"}, {999999, "1000.0K"},
        {1000000, "1.00M"}, {2500000, "2.50M"},
    };
    for (const auto& [count, text] : cases) EXPECT_EQ(formatTokenCount(count), text) << count;
}

TEST(UsageFormatTest, CostInTheUsersLocale) {
    quorvel::test::ScopedEnvironment environment;
    environment.unset("LC_ALL");
    environment.set("LC_MONETARY", "en_US.UTF-8");
    const std::pair<double, const char*> us[] = {
        {0, "$0.00"},     {0.004, "<$0.01"},     {0.0099, "<$0.01"}, {0.01, "$0.01"},
        {1.234, "$1.23"}, {1234.5, "$1,234.50"}, {0.125, "$0.12"},   {-2, "-$2.00"},
    };
    for (const auto& [amount, text] : us) EXPECT_EQ(formatCost(amount), text) << amount;
    environment.set("LC_MONETARY", "de_DE.UTF-8");
    EXPECT_EQ(formatCost(1234.5), "1.234,50\u00a0$");
    EXPECT_EQ(formatCost(0.004), "<$0.01");
}

TEST(UsageFormatTest, TimeUntil) {
    const Moment now = momentNow();
    const std::pair<double, const char*> cases[] = {
        {-5, "0s"},     {0.5, "0s"},
        {0.9, "0s"},    {59.99, "59s"},
        {60, "1m"},     {119, "1m"},
        {3599, "59m"},  {3600, "1h"},
        {90000, "25h"}, {std::numeric_limits<double>::quiet_NaN(), "0s"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatTimeUntil(now + std::chrono::duration<double>(seconds), now), text)
            << seconds;
    // A reset too far ahead to count in hours still gives a short text.
    EXPECT_FALSE(formatTimeUntil(now + std::chrono::duration<double>(1e300), now).empty());
    EXPECT_FALSE(
        formatTimeUntil(
            now + std::chrono::duration<double>(std::numeric_limits<double>::infinity()), now)
            .empty());
}
