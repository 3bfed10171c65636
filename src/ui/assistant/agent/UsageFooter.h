#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "ui/assistant/agent/UsageFooterText.h"

namespace quorvel {

// The one-line footer of the agent panel: tokens used, the cost estimate and the tightest
// rate limit left. It holds no state; the panel hands it the figures each time they change.
class UsageFooter : public Gtk::Box {
  public:
    UsageFooter();

    void show(const UsageFooterText& text);

    const Gtk::Label& summary() const { return summary_; }
    const Gtk::Label& quota() const { return quota_; }
    const Gtk::Label& resets() const { return resets_; }

  private:
    Gtk::Image symbol_;
    Gtk::Label summary_;
    Gtk::Label dot_{"\u00b7"};
    Gtk::Label quota_;
    Gtk::Label resets_;
};

}  // namespace quorvel
