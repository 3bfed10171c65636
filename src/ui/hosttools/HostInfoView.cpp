#include "ui/hosttools/HostInfoView.h"

#include <adwaita.h>
#include <gtkmm/separator.h>
#include <pangomm/attrlist.h>

#include <algorithm>

#include "ui/layout/ShownSpinner.h"

namespace quorvel {

namespace {

constexpr int kWidth = 320;
constexpr int kPadding = 14;
// Margins come on top of what the view measures.
constexpr int kInnerWidth = kWidth - 2 * kPadding;

// Long texts wrap within the panel's width rather than widen it.
void wrapInPlace(Gtk::Label& label) {
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label.set_xalign(0);
    label.set_hexpand(true);
}

// For the figures that change with every pass: an inscription's size never follows its text,
// so a new figure is only drawn again, and the popover is not laid out and placed again on
// screen.
void holdSteady(Gtk::Inscription& figure) {
    figure.set_xalign(0);
    figure.set_hexpand(true);
    figure.set_text_overflow(Gtk::Inscription::Overflow::ELLIPSIZE_END);
}

Pango::AttrList mediumWeight() {
    Pango::AttrList attributes;
    auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::MEDIUM);
    attributes.insert(weight);
    return attributes;
}

}  // namespace

HostInfoView::HostInfoView(const std::string& title, const std::string& subtitle,
                           HostInfoRunner runner)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      monitor_(std::move(runner)),
      content_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10)) {
    set_margin(kPadding);
    // The clamp caps the width that the texts ask for; the request keeps short ones from
    // narrowing the panel.
    auto* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), kInnerWidth);
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), kInnerWidth);
    gtk_widget_set_size_request(clamp, kInnerWidth, -1);
    adw_clamp_set_child(ADW_CLAMP(clamp), GTK_WIDGET(content_->gobj()));
    append(*Glib::wrap(clamp));

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    title_.set_text(title);
    title_.add_css_class("heading");
    wrapInPlace(title_);
    subtitle_.set_text(subtitle);
    subtitle_.add_css_class("caption");
    subtitle_.add_css_class("dim-label");
    wrapInPlace(subtitle_);
    subtitle_.set_visible(!subtitle.empty());
    header->append(title_);
    header->append(subtitle_);
    content_->append(*header);
    content_->append(*Gtk::make_managed<Gtk::Separator>());

    states_.set_vhomogeneous(false);
    states_.set_hhomogeneous(false);
    buildLoading();
    buildFailed();
    buildRows();
    content_->append(states_);

    monitor_.signal_changed().connect(sigc::mem_fun(*this, &HostInfoView::showState));
    // Read only while on screen: the popover's panel is gone once it closes.
    signal_map().connect([this] { monitor_.start(); });
    signal_unmap().connect([this] { monitor_.stop(); });
    showState();
}

HostInfoView::State HostInfoView::state() const {
    if (monitor_.info()) return State::showing;
    return monitor_.errorMessage() ? State::failed : State::loading;
}

void HostInfoView::buildLoading() {
    auto* spinner = Gtk::make_managed<ShownSpinner>();
    spinner->setActive(true);
    auto* text = Gtk::make_managed<Gtk::Label>("Reading host status…");
    text->add_css_class("dim-label");
    loading_.append(*spinner);
    loading_.append(*text);
    loading_.set_halign(Gtk::Align::CENTER);
    loading_.set_margin_top(12);
    loading_.set_margin_bottom(12);
    states_.add(loading_);
}

void HostInfoView::buildFailed() {
    auto* message = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("dialog-warning-symbolic");
    icon->set_valign(Gtk::Align::START);
    // Not selectable: the keyboard goes from the popover straight to Retry.
    wrapInPlace(failure_);
    message->append(*icon);
    message->append(failure_);
    retry_.set_halign(Gtk::Align::START);
    retry_.signal_clicked().connect([this] { monitor_.retry(); });
    failed_.append(*message);
    failed_.append(retry_);
    states_.add(failed_);
}

Gtk::Label& HostInfoView::addRow(const char* label, Gtk::Widget& value) {
    int row = 0;
    while (rows_.get_child_at(0, row)) ++row;
    auto* name = Gtk::make_managed<Gtk::Label>(label);
    name->add_css_class("dim-label");
    name->set_xalign(1);
    name->set_halign(Gtk::Align::END);
    name->set_valign(Gtk::Align::START);
    value.set_valign(Gtk::Align::START);
    value.set_hexpand(true);
    rows_.attach(*name, 0, row);
    rows_.attach(value, 1, row);
    return *name;
}

void HostInfoView::setUpMeter(MeterRow& meter, const char* label) {
    holdSteady(meter.text);
    meter.bar.set_min_value(0);
    meter.bar.set_max_value(1);
    // One neutral colour: the bar shows a share, not a warning level.
    for (const char* offset :
         {GTK_LEVEL_BAR_OFFSET_LOW, GTK_LEVEL_BAR_OFFSET_HIGH, GTK_LEVEL_BAR_OFFSET_FULL})
        meter.bar.remove_offset_value(offset);
    meter.box.append(meter.text);
    meter.box.append(meter.bar);
    addRow(label, meter.box);
}

void HostInfoView::buildRows() {
    rows_.set_column_spacing(12);
    rows_.set_row_spacing(7);
    wrapInPlace(os_);
    addRow("OS", os_);
    updatesText_.set_xalign(0);
    updates_.append(updatesIcon_);
    updates_.append(updatesText_);
    addRow("Updates", updates_);
    holdSteady(uptime_);
    addRow("Uptime", uptime_);
    setUpMeter(disk_, "Disk");
    setUpMeter(memory_, "Memory");
    // Disks count in thousands and memory in 1024s, as GNOME does; the two sit side by side,
    // so each says which it is.
    disk_.text.set_tooltip_text("Decimal units: 1 GB is 1,000,000,000 bytes");
    memory_.text.set_tooltip_text("Binary units: 1 GiB is 1,073,741,824 bytes");
    setUpMeter(cpu_, "CPU");
    networkLabel_ = &addRow("Network", network_);
    states_.add(rows_);
}

void HostInfoView::showState() {
    switch (state()) {
        case State::showing:
            showRows(HostInfoRows::from(*monitor_.info(), monitor_.updates()));
            states_.set_visible_child(rows_);
            break;
        case State::failed:
            failure_.set_text(*monitor_.errorMessage());
            states_.set_visible_child(failed_);
            break;
        case State::loading:
            states_.set_visible_child(loading_);
            break;
    }
}

// Each setter below changes the widget only when the value differs: the same text, state or
// level leaves it, and the popover's layout, alone.
void HostInfoView::showMeter(MeterRow& meter, const HostInfoRows::Meter& value) {
    meter.text.set_text(value.text);
    meter.bar.set_visible(value.fraction.has_value());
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
}

// A new icon or style class lays the popover out again, so they follow the tone only.
void HostInfoView::showUpdateTone(HostInfoRows::UpdateTone tone) {
    if (shownTone_ == tone) return;
    shownTone_ = tone;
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
    networkLabel_->set_visible(!rows.interfaces.empty());
    network_.set_visible(!rows.interfaces.empty());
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
        addresses->set_selectable(true);
        line->append(*name);
        line->append(*addresses);
        network_.append(*line);
    }
    if (rows.moreInterfaces) {
        auto* more = Gtk::make_managed<Gtk::Label>(*rows.moreInterfaces);
        more->add_css_class("caption");
        more->add_css_class("dim-label");
        more->set_xalign(0);
        network_.append(*more);
    }
}

}  // namespace quorvel
