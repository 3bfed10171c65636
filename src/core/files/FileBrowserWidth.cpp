#include "core/files/FileBrowserWidth.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

FileBrowserWidth& FileBrowserWidth::shared() {
    static FileBrowserWidth width(UserDefaults::standard());
    return width;
}

FileBrowserWidth::FileBrowserWidth(std::shared_ptr<UserDefaults> defaults)
    : defaults_(std::move(defaults)), stored_(kDefaultPoints) {
    if (auto value = defaults_->number(kKey); value && std::isfinite(*value)) stored_ = *value;
}

double FileBrowserWidth::clamped(double points) {
    return std::min(std::max(points, kMinimumPoints), kMaximumPoints);
}

void FileBrowserWidth::set(double points) {
    if (!std::isfinite(points)) return;
    const bool changed = points != stored_;
    stored_ = points;
    defaults_->setNumber(kKey, points);
    if (changed) changed_.emit();
}

}  // namespace quorvel
