#pragma once

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/popover.h>

#include <functional>

#include "base/Translation.h"

namespace quorvel {

class HostInfoView;
class TerminalSession;

// The popover of the window's host-status button. Each opening builds a new panel for the
// selected tab's session; closing removes it, which ends its reading of the host.
// The panel is a glance: it keeps the keys it has a use for (Escape, moving to and pressing
// Retry) and the program's own shortcuts, and any other key closes it and goes on to the
// terminal, so nothing typed at the shell is lost.
class HostInfoPopover : public Gtk::Popover {
  public:
    // The selected tab's session, or null.
    using SessionSource = std::function<TerminalSession*()>;
    // The selected tab's terminal, which gets the keys the panel has no use for; or null.
    using KeyTarget = std::function<Gtk::Widget*()>;

    // The subtitle of a tab without an endpoint.
    static constexpr const char* kLocalSubtitle = N_("This computer");

    HostInfoPopover(SessionSource selectedSession, KeyTarget terminal);

    // The panel on screen, or null while closed.
    HostInfoView* panel() const { return panel_; }

  private:
    void opening();
    void closed();
    bool keyPressed(Gtk::EventControllerKey& keys, guint keyval, Gdk::ModifierType state);
    bool keeps(Gtk::EventControllerKey& keys, guint keyval, Gdk::ModifierType state);

    SessionSource selectedSession_;
    KeyTarget terminal_;
    HostInfoView* panel_ = nullptr;
};

}  // namespace quorvel
