/*
 * Looks up per-model dollar rates in a fixed table keyed by exact model id and prices token usage
 * with them. cost sums four parts: input and output tokens at their own rates, and cache reads and
 * cache writes at the input rate scaled by their multipliers. estimatedCost and ConversationCost
 * both treat all-zero usage as nothing used and an unknown model as having no price.
 */
#include "core/assistant/ModelPricing.h"

#include <unordered_map>

namespace quorvel {

namespace {

// The service's published rates as of 2026-06-24; built on first use, read-only after.
const std::unordered_map<std::string, ModelPricing>& pricingTable() {
    static const std::unordered_map<std::string, ModelPricing> table{
        {"claude-fable-5-1", {10, 50, 0.025, 1.25}}, {"claude-mythos-5-1", {10, 50, 0.025, 1.25}},
        {"claude-fable-5", {10, 50, 0.1, 1.25}},     {"claude-opus-5", {5, 25, 0.1, 1.25}},
        {"claude-opus-4-8", {5, 25, 0.1, 1.25}},     {"claude-opus-4-7", {5, 25, 0.1, 1.25}},
        {"claude-opus-4-6", {5, 25, 0.1, 1.25}},     {"claude-sonnet-5", {2, 10, 0.1, 1.25}},
        {"claude-sonnet-4-6", {3, 15, 0.1, 1.25}},   {"claude-haiku-4-5", {1, 5, 0.1, 1.25}},
    };
    return table;
}

double millions(std::int64_t count) { return static_cast<double>(count) / 1000000.0; }

}  // namespace

std::optional<ModelPricing> pricing(const std::string& modelID) {
    const auto& table = pricingTable();
    auto it = table.find(modelID);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// Example: 2,000,000 input and 100,000 output tokens at rates of 3 and 15 cost 2 × 3 + 0.1 × 15 =
// 7.5 dollars.
double cost(const TokenUsage& usage, const ModelPricing& price) {
    double total = millions(usage.inputTokens) * price.inputPerMillion;
    total += millions(usage.outputTokens) * price.outputPerMillion;
    total +=
        millions(usage.cacheReadInputTokens) * price.inputPerMillion * price.cacheReadMultiplier;
    total += millions(usage.cacheCreationInputTokens) * price.inputPerMillion *
             price.cacheWriteMultiplier;
    return total;
}

std::optional<double> estimatedCost(const TokenUsage& usage, const std::string& modelID) {
    if (usage == TokenUsage{}) return std::nullopt;
    auto price = pricing(modelID);
    if (!price) return std::nullopt;
    return cost(usage, *price);
}

void ConversationCost::add(const TokenUsage& usage, const std::string& modelID) {
    // Zero usage leaves the state untouched, so an empty turn neither starts the total nor marks
    // it unpriced; one unpriced model makes total() give nothing until clear().
    if (usage == TokenUsage{}) return;
    used_ = true;
    if (auto price = pricing(modelID))
        dollars_ += cost(usage, *price);
    else
        unpriced_ = true;
}

std::optional<double> ConversationCost::total() const {
    if (!used_ || unpriced_) return std::nullopt;
    return dollars_;
}

}  // namespace quorvel
