#pragma once

#include <sigc++/signal.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace quorvel {

class UserDefaults;

// Where a pane's size is kept and the sizes it may be drawn at.
struct PaneSizeRange {
    const char* key;
    double defaultPoints;
    double minimumPoints;
    double maximumPoints;

    constexpr double clamped(double points) const {
        return std::min(std::max(points, minimumPoints), maximumPoints);
    }
    // The size a drag gives: the size when it began plus the distance moved towards the
    // pane's growing side, no more than the room the window has.
    constexpr double dragged(double startPoints, double growthPoints,
                             double roomPoints = std::numeric_limits<double>::infinity()) const {
        return clamped(std::min(startPoints + growthPoints, roomPoints));
    }
};

// One pane size in the user defaults, shared by every window: a drag in one window resizes
// the pane in all of them. A stored value outside the range stays as it is; it is only drawn
// clamped, until the next drag writes. Main thread.
class StoredPaneSize {
  public:
    StoredPaneSize(const PaneSizeRange& range, std::shared_ptr<UserDefaults> defaults);
    StoredPaneSize(const StoredPaneSize&) = delete;
    StoredPaneSize& operator=(const StoredPaneSize&) = delete;

    const PaneSizeRange& range() const { return range_; }
    // As stored; it may lie outside the range.
    double stored() const;
    // The size the pane is drawn at.
    double shown() const { return range_.clamped(stored()); }
    // Writes the value and tells every window's pane.
    void set(double points);

    // Shared by every instance for the same key: each window keeps its own.
    sigc::signal<void()>& signal_changed() const;

  private:
    PaneSizeRange range_;
    std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace quorvel
