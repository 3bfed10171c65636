#pragma once

#include <sigc++/signal.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace quorvel {

class UserDefaults;

// The agent panel's height in points, one stored value for every window. A stored value
// outside the limits stays as it is; it is only drawn clamped, until the next drag writes.
// A window too short for it draws the panel lower and leaves the stored value alone.
class AssistantPanelHeight {
  public:
    static constexpr const char* kKey = "assistantPanelHeight";
    static constexpr double kDefaultPoints = 360;
    static constexpr double kMinimumPoints = 160;
    static constexpr double kMaximumPoints = 820;

    explicit AssistantPanelHeight(std::shared_ptr<UserDefaults> defaults);

    double stored() const;
    double drawn() const { return clamped(stored()); }
    // Writes the value and tells every window's panel.
    void store(double points);

    static double clamped(double points);
    // The height a drag gives: the height when it began plus the distance moved upwards, no
    // more than the room the window has.
    static double dragged(double startPoints, double upwardPoints,
                          double roomPoints = std::numeric_limits<double>::infinity()) {
        return clamped(std::min(startPoints + upwardPoints, roomPoints));
    }

    // Any window stored a new height.
    static sigc::signal<void()>& signal_changed();

  private:
    std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace quorvel
