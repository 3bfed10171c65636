/*
 * Gives the agent's views one shared look and a few setup helpers: a style sheet, the setup of
 * modal fixed-width sheets, icon lookup for symbol names, plain-text labels and a Return handler
 * for text fields. prepareAgentSheet installs the style itself, so a sheet gets the classes even
 * when no other agent view has installed them.
 */
#include "ui/assistant/agent/AgentStyle.h"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>

#include "ui/common/StyleSheet.h"
#include "ui/common/SymbolIcons.h"

namespace quorvel {

namespace {

// Fills are alpha(currentColor, …), so they follow the text colour of light and dark themes alike.
constexpr const char* kStyle = R"(
.agent-tertiary { opacity: 0.55; }
.agent-quinary { background-color: alpha(currentColor, 0.05); border-radius: 8px; }
.agent-suggestion { background-color: alpha(currentColor, 0.05); border-radius: 7px; }
.agent-suggestion label { font-weight: normal; }
.agent-quaternary { background-color: alpha(currentColor, 0.08); border-radius: 6px; }
.agent-divider { border-top: 1px solid @borders; }
.agent-input, .agent-input text { background: none; }
listview.agent-transcript { background: none; }
listview.agent-transcript > row { padding: 0; background: none; }
.agent-text, .agent-text text { background: none; }
.agent-text:focus-visible { outline: 2px solid alpha(@accent_color, 0.5); outline-offset: 2px;
                            border-radius: 4px; }
.agent-copy { min-height: 0; min-width: 0; padding: 0 4px; opacity: 0.6; }
.agent-copy:hover { opacity: 1; }
)";

}  // namespace

void installAgentStyle() { installStyleSheet(kStyle); }

void prepareAgentSheet(Gtk::Window& sheet, Gtk::Window& parent, int widthPoints) {
    installAgentStyle();
    sheet.set_transient_for(parent);
    sheet.set_modal(true);
    sheet.set_destroy_with_parent(true);
    sheet.set_resizable(false);
    sheet.set_default_size(widthPoints, -1);
    // With the same width as both default and minimum, and height -1, the width is fixed while the
    // height follows the content.
    sheet.set_size_request(widthPoints, -1);
    // An empty box as titlebar leaves the window no header bar, so the sheet draws its own header.
    sheet.set_titlebar(*Gtk::make_managed<Gtk::Box>());
}

void setSymbol(Gtk::Image& image, std::string_view symbol) {
    image.set_from_icon_name(SymbolIcons::iconName(symbol));
}

void plainLabel(Gtk::Label& label, const std::string& text, bool wrap) {
    label.set_text(text);
    label.set_use_markup(false);
    label.set_xalign(0);
    label.set_wrap(wrap);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
}

void onReturn(Gtk::TextView& field, std::function<bool()> action) {
    auto keys = Gtk::EventControllerKey::create();
    // Capture phase sees Return before the text view inserts a newline.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [action = std::move(action)](guint key, guint, Gdk::ModifierType state) {
            bool shift = (state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK;
            // Returning false, here or from action, passes the key on, so the view inserts the
            // newline.
            if ((key != GDK_KEY_Return && key != GDK_KEY_KP_Enter) || shift) return false;
            return action();
        },
        false);
    field.add_controller(keys);
}

}  // namespace quorvel
