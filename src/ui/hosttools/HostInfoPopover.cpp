#include "ui/hosttools/HostInfoPopover.h"

#include <gtkmm/button.h>
#include <gtkmm/root.h>

#include "core/terminal/TerminalSession.h"
#include "ui/hosttools/HostInfoView.h"

namespace quorvel {

HostInfoPopover::HostInfoPopover(SessionSource selectedSession, KeyTarget terminal)
    : selectedSession_(std::move(selectedSession)), terminal_(std::move(terminal)) {
    set_position(Gtk::PositionType::BOTTOM);
    signal_show().connect(sigc::mem_fun(*this, &HostInfoPopover::opening));
    signal_closed().connect(sigc::mem_fun(*this, &HostInfoPopover::closed));
    auto keys = Gtk::EventControllerKey::create();
    // Before the popover's own keys, which would take Return, space and the arrows.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this, controller = keys.get()](guint keyval, guint, Gdk::ModifierType state) {
            return keyPressed(*controller, keyval, state);
        },
        false);
    add_controller(keys);
}

bool HostInfoPopover::keyPressed(Gtk::EventControllerKey& keys, guint keyval,
                                 Gdk::ModifierType state) {
    if (keeps(keys, keyval, state)) return false;
    Gtk::Widget* terminal = terminal_ ? terminal_() : nullptr;
    if (!terminal) return false;
    popdown();
    terminal->grab_focus();
    keys.forward(*terminal);
    return true;
}

bool HostInfoPopover::keeps(Gtk::EventControllerKey& keys, guint keyval, Gdk::ModifierType state) {
    using Mod = Gdk::ModifierType;
    const auto chord =
        state & (Mod::SHIFT_MASK | Mod::CONTROL_MASK | Mod::ALT_MASK | Mod::SUPER_MASK);
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys.gobj()));
    if (event && gdk_key_event_is_modifier(event)) return true;
    // The program's shortcuts (Shift+Ctrl, Super, the function keys) do what they do anywhere.
    if ((chord & (Mod::SHIFT_MASK | Mod::CONTROL_MASK)) == (Mod::SHIFT_MASK | Mod::CONTROL_MASK) ||
        (chord & Mod::SUPER_MASK) == Mod::SUPER_MASK ||
        (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F35))
        return true;
    switch (keyval) {
        case GDK_KEY_Escape:
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab:
        case GDK_KEY_KP_Tab:
        case GDK_KEY_Up:
        case GDK_KEY_Down:
        case GDK_KEY_Left:
        case GDK_KEY_Right:
        case GDK_KEY_KP_Up:
        case GDK_KEY_KP_Down:
        case GDK_KEY_KP_Left:
        case GDK_KEY_KP_Right:
            return true;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
        case GDK_KEY_space:
        case GDK_KEY_KP_Space: {
            // They press the button that has the keyboard; with none, they are the shell's.
            auto* root = get_root();
            auto* focus = root ? root->get_focus() : nullptr;
            return focus && focus->is_ancestor(*this) && dynamic_cast<Gtk::Button*>(focus);
        }
        default:
            return false;
    }
}

void HostInfoPopover::opening() {
    closed();
    // The button's tooltip would cover the panel's title for as long as the pointer rests on
    // the button, and keep the popover being placed again under it.
    if (auto* button = get_parent()) button->set_has_tooltip(false);
    TerminalSession* session = selectedSession_();
    if (!session) return;
    const std::string endpoint = session->endpointLabel();
    panel_ =
        HostInfoView::create(session->shortName(), endpoint.empty() ? _(kLocalSubtitle) : endpoint,
                             HostInfoRunner::of(*session));
    set_child(*panel_);
}

void HostInfoPopover::closed() {
    if (auto* button = get_parent(); button && !button->get_tooltip_text().empty())
        button->set_has_tooltip(true);
    if (!panel_) return;
    panel_ = nullptr;
    unset_child();
}

}  // namespace quorvel
