#include "ui/assistant/AssistantPanelHeight.h"

#include <algorithm>

#include "platform/UserDefaults.h"

namespace quorvel {

AssistantPanelHeight::AssistantPanelHeight(std::shared_ptr<UserDefaults> defaults)
    : defaults_(std::move(defaults)) {}

double AssistantPanelHeight::stored() const {
    return defaults_->number(kKey).value_or(kDefaultPoints);
}

void AssistantPanelHeight::store(double points) {
    defaults_->setNumber(kKey, points);
    signal_changed().emit();
}

double AssistantPanelHeight::clamped(double points) {
    return std::min(std::max(points, kMinimumPoints), kMaximumPoints);
}

// The one setting is shown by every window, so its change is announced process-wide.
sigc::signal<void()>& AssistantPanelHeight::signal_changed() {
    static sigc::signal<void()> changed;
    return changed;
}

}  // namespace quorvel
