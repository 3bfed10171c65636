#pragma once

#include <gtkmm/popover.h>

#include <functional>

#include "base/Translation.h"

namespace quorvel {

class HostInfoView;
class TerminalSession;

// The popover of the window's host-status button. Each opening builds a new panel for the
// selected tab's session; closing removes it, which ends its reading of the host.
class HostInfoPopover : public Gtk::Popover {
  public:
    // The selected tab's session, or null.
    using SessionSource = std::function<TerminalSession*()>;

    // The subtitle of a tab without an endpoint.
    static constexpr const char* kLocalSubtitle = N_("This computer");

    explicit HostInfoPopover(SessionSource selectedSession);

    // The panel on screen, or null while closed.
    HostInfoView* panel() const { return panel_; }

  private:
    void opening();
    void closed();

    SessionSource selectedSession_;
    HostInfoView* panel_ = nullptr;
};

}  // namespace quorvel
