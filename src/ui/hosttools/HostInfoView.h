#pragma once

#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/inscription.h>
#include <gtkmm/label.h>
#include <gtkmm/levelbar.h>
#include <gtkmm/stack.h>

#include <optional>
#include <string>
#include <vector>

#include "core/hosttools/HostInfo.h"
#include "core/hosttools/HostInfoMonitor.h"
#include "core/hosttools/HostInfoRows.h"

namespace quorvel {

// The host-status panel: a header, then "Reading host status…", the failure with Retry, or
// the rows of the last snapshot. It reads the host while it is on screen.
class HostInfoView : public Gtk::Box {
  public:
    enum class State { loading, failed, showing };

    // A panel for its parent to own.
    static HostInfoView* create(const std::string& title, const std::string& subtitle,
                                HostInfoRunner runner);

    State state() const;
    HostInfoMonitor& monitor() { return monitor_; }

  private:
    // A value with a small bar under it.
    struct Meter {
        Gtk::Inscription& text;
        Gtk::LevelBar& bar;
    };

    friend class Gtk::Builder;
    HostInfoView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
                 const std::string& title, const std::string& subtitle, HostInfoRunner runner);
    static Meter meter(const Glib::RefPtr<Gtk::Builder>& builder, const char* textID,
                       const char* barID);
    void showMeter(Meter& meter, const HostInfoRows::Meter& value);
    void showState();
    void showRows(const HostInfoRows& rows);
    void showInterfaces(const HostInfoRows& rows);
    void showUpdateTone(HostInfoRows::UpdateTone tone);

    HostInfoMonitor monitor_;
    Gtk::Stack& states_;
    Gtk::Box& loading_;
    Gtk::Box& failed_;
    Gtk::Label& failure_;
    Gtk::Grid& rows_;
    Gtk::Label& os_;
    Gtk::Box& updates_;
    Gtk::Image& updatesIcon_;
    Gtk::Label& updatesText_;
    std::optional<HostInfoRows::UpdateTone> shownTone_;
    Gtk::Inscription& uptime_;
    Meter disk_;
    Meter memory_;
    Meter cpu_;
    Gtk::Label& networkLabel_;
    Gtk::Box& network_;
    std::vector<HostInfo::Interface> shownInterfaces_;
    std::optional<std::string> shownMore_;
    Gtk::Label& note_;
};

}  // namespace quorvel
