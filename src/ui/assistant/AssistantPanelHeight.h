#pragma once

#include <memory>

#include "core/store/StoredPaneSize.h"

namespace quorvel {

// The agent panel's height. A window too short for it draws the panel lower and leaves the
// stored value alone.
class AssistantPanelHeight : public StoredPaneSize {
  public:
    static constexpr const char* kKey = "assistantPanelHeight";
    static constexpr double kDefaultPoints = 360;
    static constexpr double kMinimumPoints = 160;
    static constexpr double kMaximumPoints = 820;
    static constexpr PaneSizeRange kRange{kKey, kDefaultPoints, kMinimumPoints, kMaximumPoints};

    explicit AssistantPanelHeight(std::shared_ptr<UserDefaults> defaults)
        : StoredPaneSize(kRange, std::move(defaults)) {}
};

}  // namespace quorvel
