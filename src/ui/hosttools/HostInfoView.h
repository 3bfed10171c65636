#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/inscription.h>
#include <gtkmm/label.h>
#include <gtkmm/levelbar.h>
#include <gtkmm/stack.h>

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

    HostInfoView(const std::string& title, const std::string& subtitle, HostInfoRunner runner);

    State state() const;
    HostInfoMonitor& monitor() { return monitor_; }

  private:
    // A value with a small bar under it.
    struct MeterRow {
        Gtk::Box box{Gtk::Orientation::VERTICAL, 2};
        Gtk::Inscription text;
        Gtk::LevelBar bar;
    };

    void buildLoading();
    void buildFailed();
    void buildRows();
    Gtk::Label& addRow(const char* label, Gtk::Widget& value);
    void setUpMeter(MeterRow& meter, const char* label);
    void showMeter(MeterRow& meter, const HostInfoRows::Meter& value);
    void showState();
    void showRows(const HostInfoRows& rows);
    void showInterfaces(const HostInfoRows& rows);
    void showUpdateTone(HostInfoRows::UpdateTone tone);

    HostInfoMonitor monitor_;
    // Inside a clamp that holds it at the panel's fixed width; owned by the clamp.
    Gtk::Box* content_;
    Gtk::Label title_;
    Gtk::Label subtitle_;
    Gtk::Stack states_;
    Gtk::Box loading_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box failed_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Label failure_;
    Gtk::Button retry_{"Retry"};
    Gtk::Grid rows_;
    Gtk::Label os_;
    Gtk::Box updates_{Gtk::Orientation::HORIZONTAL, 4};
    Gtk::Image updatesIcon_;
    Gtk::Label updatesText_;
    std::optional<HostInfoRows::UpdateTone> shownTone_;
    Gtk::Inscription uptime_;
    MeterRow disk_;
    MeterRow memory_;
    MeterRow cpu_;
    Gtk::Label* networkLabel_ = nullptr;
    Gtk::Box network_{Gtk::Orientation::VERTICAL, 3};
    std::vector<HostInfo::Interface> shownInterfaces_;
    std::optional<std::string> shownMore_;
};

}  // namespace quorvel
