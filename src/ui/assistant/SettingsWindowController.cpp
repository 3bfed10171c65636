/*
 * Builds the one preferences window around a SettingsView inside a vertical scroller, and gives it
 * an Escape shortcut that closes it. Each showing of the window makes the form load its stored
 * state. showSettings places a hidden window over its parent and, through fitScreen, caps the
 * scroller's height to the monitor the parent is on, or to the first monitor.
 */
#include "ui/assistant/SettingsWindowController.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/shortcutcontroller.h>

#include <algorithm>

#include "base/Translation.h"

namespace quorvel {

SettingsWindowController::SettingsWindowController(AppSettings& settings, SettingsServices services)
    : form_(SettingsForm::create(settings, std::move(services))),
      view_(Gtk::make_managed<SettingsView>(form_)) {
    window_.set_title(_("Preferences"));
    window_.set_resizable(false);
    window_.set_hide_on_close(true);
    // Only a close button is shown at the right end; there is no minimize or maximize.
    header_.set_decoration_layout(":close");
    window_.set_titlebar(header_);
    // A height of -1 leaves the height to the content, which the scroller propagates.
    window_.set_default_size(SettingsView::kWidthPoints, -1);
    // As tall as the form; a screen too low for it scrolls the form instead.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_propagate_natural_height(true);
    scroller_.set_child(*view_);
    // The form's controls take the keyboard, never the pane around them.
    scroller_.set_focusable(false);
    window_.set_child(scroller_);
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->add_shortcut(Gtk::Shortcut::create(
        Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
        Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
            window_.close();
            // Returning true marks the Escape key as handled.
            return true;
        })));
    window_.add_controller(shortcuts);
    // The form's appear action.
    window_.signal_show().connect([this] { form_->loadStoredState(); });
}

SettingsWindowController::~SettingsWindowController() { window_.destroy(); }

void SettingsWindowController::showSettings(Gtk::Window* parent) {
    // Only a hidden window gets a parent and a new height cap; one already on screen keeps both.
    if (!window_.get_visible()) {
        // The check keeps the window from being made transient for itself.
        if (parent && parent != &window_) window_.set_transient_for(*parent);
        fitScreen(parent);
    }
    window_.present();
}

void SettingsWindowController::fitScreen(Gtk::Window* parent) {
    constexpr int kScreenMarginPoints = 120;
    auto display = Gdk::Display::get_default();
    if (!display) return;
    Glib::RefPtr<Gdk::Monitor> monitor;
    if (parent && parent->get_surface())
        monitor = display->get_monitor_at_surface(parent->get_surface());
    if (!monitor) {
        auto monitors = display->get_monitors();
        if (monitors->get_n_items() > 0)
            monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
    }
    if (!monitor) return;
    Gdk::Rectangle area;
    monitor->get_geometry(area);
    // For example, a monitor 1080 points high caps the form at 960 points. Any monitor lower than
    // 320 points still leaves the 200-point floor.
    scroller_.set_max_content_height(std::max(200, area.get_height() - kScreenMarginPoints));
}

}  // namespace quorvel
