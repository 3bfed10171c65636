/*
 * Fills the host-status panel built from its UI template and keeps it in step with the
 * HostInfoMonitor it owns. The constructor binds the template's widgets, wires Retry and the
 * monitor's change signal, and starts the monitor on map and stops it on unmap. showState picks
 * the stack page from state(): the rows once the monitor holds info, the failure once it holds an
 * error message, else the spinner. showRows hands each figure to a helper, and the tone,
 * interfaces and note are compared with what is shown before their widgets change, since a new
 * icon, class or text lays the popover out again.
 */
#include "ui/hosttools/HostInfoView.h"

#include <gtkmm/button.h>
#include <pangomm/attrlist.h>

#include <algorithm>

#include "ui/common/UiTemplate.h"
#include "ui/layout/ShownSpinner.h"

namespace quorvel {

namespace {

// Long texts wrap within the panel's width rather than widen it.
void wrapInPlace(Gtk::Label& label) {
    label.set_wrap(true);
    // WORD_CHAR also breaks inside a word, so a long address without spaces still fits the panel's
    // width.
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_xalign(0);
    label.set_hexpand(true);
}

// Medium weight sets each interface name apart from its dimmed addresses beside it.
Pango::AttrList mediumWeight() {
    Pango::AttrList attributes;
    auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::MEDIUM);
    attributes.insert(weight);
    return attributes;
}

}  // namespace

// The constructor below takes the template's builder followed by these three arguments.
HostInfoView* HostInfoView::create(const std::string& title, const std::string& subtitle,
                                   HostInfoRunner runner) {
    return UiTemplate::create<HostInfoView>("hosttools/HostInfoView.ui", title, subtitle,
                                            std::move(runner));
}

// Every widget reference is bound by its ID in hosttools/HostInfoView.ui once, here; the show
// methods write to them without looking them up again.
HostInfoView::HostInfoView(BaseObjectType* box, const Glib::RefPtr<Gtk::Builder>& builder,
                           const std::string& title, const std::string& subtitle,
                           HostInfoRunner runner)
    : Gtk::Box(box),
      monitor_(std::move(runner)),
      states_(UiTemplate::widget<Gtk::Stack>(builder, "states")),
      loading_(UiTemplate::widget<Gtk::Box>(builder, "loading")),
      failed_(UiTemplate::widget<Gtk::Box>(builder, "failed")),
      failure_(UiTemplate::widget<Gtk::Label>(builder, "failure")),
      rows_(UiTemplate::widget<Gtk::Grid>(builder, "rows")),
      os_(UiTemplate::widget<Gtk::Label>(builder, "os")),
      updates_(UiTemplate::widget<Gtk::Box>(builder, "updates")),
      updatesIcon_(UiTemplate::widget<Gtk::Image>(builder, "updates-icon")),
      updatesText_(UiTemplate::widget<Gtk::Label>(builder, "updates-text")),
      uptime_(UiTemplate::widget<Gtk::Inscription>(builder, "uptime")),
      disk_(meter(builder, "disk-text", "disk-bar")),
      memory_(meter(builder, "memory-text", "memory-bar")),
      cpu_(meter(builder, "cpu-text", "cpu-bar")),
      networkLabel_(UiTemplate::widget<Gtk::Label>(builder, "network-label")),
      network_(UiTemplate::widget<Gtk::Box>(builder, "network")),
      note_(UiTemplate::widget<Gtk::Label>(builder, "note")) {
    UiTemplate::widget<Gtk::Label>(builder, "title").set_text(title);
    auto& subtitleLabel = UiTemplate::widget<Gtk::Label>(builder, "subtitle");
    subtitleLabel.set_text(subtitle);
    // An empty subtitle hides its label rather than leave a blank line under the title.
    subtitleLabel.set_visible(!subtitle.empty());
    auto* spinner = Gtk::make_managed<ShownSpinner>();
    spinner->setActive(true);
    loading_.prepend(*spinner);
    UiTemplate::widget<Gtk::Button>(builder, "retry").signal_clicked().connect([this] {
        monitor_.retry();
    });

    // Each change the monitor reports picks the page again, and refills the rows when there is
    // info.
    monitor_.signal_changed().connect(sigc::mem_fun(*this, &HostInfoView::showState));
    // Read only while on screen: the popover's panel is gone once it closes.
    signal_map().connect([this] { monitor_.start(); });
    signal_unmap().connect([this] { monitor_.stop(); });
    // Picks the first page from whatever the monitor already holds, before any change is reported.
    showState();
}

// Info wins over an error: a snapshot on hand is shown even while an error message is held; with
// neither, the panel is still loading.
HostInfoView::State HostInfoView::state() const {
    if (monitor_.info()) return State::showing;
    return monitor_.errorMessage() ? State::failed : State::loading;
}

HostInfoView::Meter HostInfoView::meter(const Glib::RefPtr<Gtk::Builder>& builder,
                                        const char* textID, const char* barID) {
    Meter meter{UiTemplate::widget<Gtk::Inscription>(builder, textID),
                UiTemplate::widget<Gtk::LevelBar>(builder, barID)};
    // One neutral colour: the bar shows a share, not a warning level.
    for (const char* offset :
         {GTK_LEVEL_BAR_OFFSET_LOW, GTK_LEVEL_BAR_OFFSET_HIGH, GTK_LEVEL_BAR_OFFSET_FULL})
        meter.bar.remove_offset_value(offset);
    // The bar keeps only its own default offsets, so each share is drawn in the same colour.
    return meter;
}

void HostInfoView::showState() {
    switch (state()) {
        case State::showing:
            // The rows are derived again from the snapshot and the updates on every change; the
            // helpers decide which widgets actually change.
            showRows(HostInfoRows::from(*monitor_.info(), monitor_.updates()));
            states_.set_visible_child(rows_);
            break;
        case State::failed:
            // failed is chosen only when errorMessage() holds a value, so this dereference always
            // has one.
            failure_.set_text(*monitor_.errorMessage());
            states_.set_visible_child(failed_);
            break;
        case State::loading:
            states_.set_visible_child(loading_);
            break;
    }
}

// Figures that change with every pass are inscriptions, whose size never follows their text:
// a new figure is only drawn again, and the popover is not laid out and placed again.
void HostInfoView::showMeter(Meter& meter, const HostInfoRows::Meter& value) {
    meter.text.set_text(value.text);
    meter.bar.set_visible(value.fraction.has_value());
    // A fraction of 1.2 fills the bar and -0.1 empties it; with no fraction the bar is hidden and
    // keeps its last value.
    if (value.fraction) meter.bar.set_value(std::clamp(*value.fraction, 0.0, 1.0));
}

void HostInfoView::showRows(const HostInfoRows& rows) {
    os_.set_text(rows.os);
    updatesText_.set_text(rows.updates);
    showUpdateTone(rows.updateTone);
    uptime_.set_text(rows.uptime);
    showMeter(disk_, rows.disk);
    showMeter(memory_, rows.memory);
    showMeter(cpu_, rows.cpu);
    showInterfaces(rows);
    // Set only when it changes: a new text lays the popover out again.
    if (note_.get_visible() != rows.note.has_value()) note_.set_visible(rows.note.has_value());
    // Compared with the raw text, so an unchanged note leaves the label untouched.
    if (rows.note && note_.get_text().raw() != *rows.note) note_.set_text(*rows.note);
}

// A new icon or style class lays the popover out again, so they follow the tone only.
void HostInfoView::showUpdateTone(HostInfoRows::UpdateTone tone) {
    // shownTone_ starts empty, so the first call always applies a tone, even none.
    if (shownTone_ == tone) return;
    shownTone_ = tone;
    // Both classes come off before one goes on, so going from available to upToDate leaves no
    // warning behind; none keeps neither and hides the icon.
    updates_.remove_css_class("success");
    updates_.remove_css_class("warning");
    updatesIcon_.set_visible(tone != HostInfoRows::UpdateTone::none);
    if (tone == HostInfoRows::UpdateTone::upToDate) {
        updatesIcon_.set_from_icon_name("emblem-ok-symbolic");
        updates_.add_css_class("success");
    } else if (tone == HostInfoRows::UpdateTone::available) {
        updatesIcon_.set_from_icon_name("software-update-available-symbolic");
        updates_.add_css_class("warning");
    }
}

// Rebuilt only when the list changes, so that a selection in an address survives refreshes.
void HostInfoView::showInterfaces(const HostInfoRows& rows) {
    // Set on every pass, before the early return, so an empty list hides the heading even when
    // nothing else changed.
    networkLabel_.set_visible(!rows.interfaces.empty());
    network_.set_visible(!rows.interfaces.empty());
    // Both the interface list and the overflow line must match what is shown to skip the rebuild.
    if (rows.interfaces == shownInterfaces_ && rows.moreInterfaces == shownMore_) return;
    shownInterfaces_ = rows.interfaces;
    shownMore_ = rows.moreInterfaces;
    while (auto* child = network_.get_first_child()) network_.remove(*child);
    for (const auto& interface : rows.interfaces) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* name = Gtk::make_managed<Gtk::Label>(interface.name);
        name->add_css_class("caption");
        auto weight = mediumWeight();
        name->set_attributes(weight);
        name->set_valign(Gtk::Align::START);
        std::string joined;
        for (const auto& address : interface.addresses)
            joined += (joined.empty() ? "" : ", ") + address;
        auto* addresses = Gtk::make_managed<Gtk::Label>(joined);
        addresses->add_css_class("caption");
        addresses->add_css_class("dim-label");
        wrapInPlace(*addresses);
        // Selectable so an address can be copied; the early return above keeps that selection
        // alive across refreshes.
        addresses->set_selectable(true);
        line->append(*name);
        line->append(*addresses);
        network_.append(*line);
    }
    // The overflow text closes the list as its last line.
    if (rows.moreInterfaces) {
        auto* more = Gtk::make_managed<Gtk::Label>(*rows.moreInterfaces);
        more->add_css_class("caption");
        more->add_css_class("dim-label");
        more->set_xalign(0);
        network_.append(*more);
    }
}

}  // namespace quorvel
