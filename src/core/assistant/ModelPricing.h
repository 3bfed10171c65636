#pragma once

#include <optional>
#include <string>

#include "core/assistant/TokenUsage.h"

namespace quorvel {

// The price of one model in US dollars; the cache factors apply to the input price.
struct ModelPricing {
    double inputPerMillion = 0;
    double outputPerMillion = 0;
    double cacheReadMultiplier = 0;
    double cacheWriteMultiplier = 0;

    friend bool operator==(const ModelPricing&, const ModelPricing&) = default;
};

// The published rates of exactly that model id (no prefix, suffix or case folding).
std::optional<ModelPricing> pricing(const std::string& modelID);

// The dollars that usage costs under price.
double cost(const TokenUsage& usage, const ModelPricing& price);

// The cost of usage under the model's price; nothing when nothing was used or the model has
// no price.
std::optional<double> estimatedCost(const TokenUsage& usage, const std::string& modelID);

}  // namespace quorvel
