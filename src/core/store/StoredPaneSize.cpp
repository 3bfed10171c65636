/*
 * Reads and writes one pane size in the user defaults and signals every window sharing its key.
 */
#include "core/store/StoredPaneSize.h"

#include <cmath>
#include <map>
#include <string>

#include "platform/UserDefaults.h"

namespace quorvel {

StoredPaneSize::StoredPaneSize(const PaneSizeRange& range, std::shared_ptr<UserDefaults> defaults)
    : range_(range), defaults_(std::move(defaults)) {}

double StoredPaneSize::stored() const {
    // A missing or non-finite stored value falls back to the default.
    if (auto value = defaults_->number(range_.key); value && std::isfinite(*value)) return *value;
    return range_.defaultPoints;
}

void StoredPaneSize::set(double points) {
    if (!std::isfinite(points)) return;
    // Compared before writing; rewriting the same value stores it but emits nothing.
    const bool changed = points != stored();
    defaults_->setNumber(range_.key, points);
    if (changed) signal_changed().emit();
}

sigc::signal<void()>& StoredPaneSize::signal_changed() const {
    static std::map<std::string, sigc::signal<void()>> signals;
    return signals[range_.key];
}

}  // namespace quorvel
