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

// What a conversation has cost so far, each request priced at the model it went to: the model
// may change between turns, and the tokens of earlier requests keep their own price.
class ConversationCost {
  public:
    void add(const TokenUsage& usage, const std::string& modelID);
    void clear() { *this = ConversationCost(); }
    // Nothing while no token was used, or once tokens went to a model without a price (a
    // part of the cost would be missing).
    std::optional<double> total() const;

  private:
    double dollars_ = 0;
    bool used_ = false;
    bool unpriced_ = false;
};

}  // namespace quorvel
