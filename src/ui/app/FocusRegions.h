#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <array>
#include <functional>

#include "base/ScopedConnection.h"

namespace quorvel {

// The parts of a window that F6 and Shift+F6 go through, as in GNOME programs: the header
// bar, the sidebar, the terminal, the assistant, the file browser and the file information.
// The keyboard comes back into a part where it last was in it, else where the part says.
// A widget that leaves the window or is hidden while it has the keyboard (a row whose folder
// was left, a pane folded away) does not take the keyboard with it: it goes back into the part it
// was in, or to the terminal when that part went too.
class FocusRegions {
  public:
    static constexpr std::size_t kCount = 6;
    struct Region {
        // Where the part is on screen; null or unmapped while it is not shown.
        Gtk::Widget* area = nullptr;
        // Puts the keyboard in the part the first time; without it, the part's first widget
        // that takes the keyboard has it, and a part with none is passed over.
        std::function<void()> enter;
    };
    // The parts in their order, always kCount of them.
    using Source = std::function<std::array<Region, kCount>()>;

    FocusRegions(Gtk::Window& window, Source regions);
    ~FocusRegions();
    FocusRegions(const FocusRegions&) = delete;
    FocusRegions& operator=(const FocusRegions&) = delete;

    // To the next shown part (step 1) or the one before (step -1), going round.
    void move(int step);

  private:
    void focusChanged();
    void returnSoon();
    void focusLeftWindow();
    // The part that holds the widget, or kCount for none.
    static std::size_t regionOf(const std::array<Region, kCount>& regions, GtkWidget* widget);
    static bool shown(const Region& region);
    void moveFrom(std::size_t current, int step);
    bool enter(const Region& region, std::size_t index);

    Gtk::Window& window_;
    Source regions_;
    std::array<GWeakRef, kCount> lastFocus_;
    // The part the focused widget is in, and its going off screen.
    std::size_t focusRegion_ = kCount;
    // The focused widget, and the container GTK gave the keyboard to when it was hidden.
    GWeakRef focus_;
    GWeakRef fallback_;
    ScopedConnection focusUnmapped_;
    ScopedConnection pendingReturn_;
    ScopedConnection focusChanged_;
};

}  // namespace quorvel
