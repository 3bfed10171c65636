#pragma once

#include <sigc++/signal.h>

#include <memory>

#include "platform/UserDefaults.h"

namespace quorvel {

// The width of the file-browser pane, one setting for every window: a drag in one window
// resizes the pane in all of them. Kept in the user defaults as it is dragged. Main thread.
class FileBrowserWidth {
  public:
    static constexpr const char* kKey = "fileBrowserWidth";
    static constexpr double kDefaultPoints = 300;
    static constexpr double kMinimumPoints = 230;
    static constexpr double kMaximumPoints = 560;

    static FileBrowserWidth& shared();
    explicit FileBrowserWidth(std::shared_ptr<UserDefaults> defaults);
    FileBrowserWidth(const FileBrowserWidth&) = delete;
    FileBrowserWidth& operator=(const FileBrowserWidth&) = delete;

    // As stored; it may lie outside the allowed range.
    double stored() const { return stored_; }
    // The width the pane is drawn at: the stored one within the range. The stored value is
    // left as it is.
    double shown() const { return clamped(stored_); }
    void set(double points);
    static double clamped(double points);

    sigc::signal<void()>& signal_changed() { return changed_; }

  private:
    std::shared_ptr<UserDefaults> defaults_;
    double stored_;
    sigc::signal<void()> changed_;
};

}  // namespace quorvel
