/*
 * Builds the sheet header row, a large tinted symbol beside a column holding a heading title and a
 * dim host line, and the helper that frames text in a small pane that scrolls.
 */
#include "ui/assistant/agent/SheetHeader.h"

#include "ui/assistant/agent/AgentStyle.h"

namespace quorvel {

SheetHeader::SheetHeader() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8) {
    symbol_.set_icon_size(Gtk::IconSize::LARGE);
    title_.add_css_class("heading");
    host_.add_css_class("dim-label");
    titles_.append(title_);
    titles_.append(host_);
    append(symbol_);
    append(titles_);
}

void SheetHeader::show(const std::string& symbol, const char* tone, const std::string& title,
                       const std::string& host) {
    setSymbol(symbol_, symbol);
    // The tone class is added beside any class already on the symbol; none is removed here.
    symbol_.add_css_class(tone);
    plainLabel(title_, title);
    plainLabel(host_, host);
}

void showTextPreview(Gtk::ScrolledWindow& area, Gtk::Label& label, const std::string& text,
                     int heightPoints) {
    plainLabel(label, text);
    label.add_css_class("monospace");
    label.add_css_class("caption");
    label.set_selectable(true);
    label.set_valign(Gtk::Align::START);
    label.set_margin(8);
    area.set_child(label);
    // The text takes the keyboard, never the pane around it.
    area.set_focusable(false);
    area.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    area.set_size_request(-1, heightPoints);
    area.add_css_class("agent-quaternary");
}

}  // namespace quorvel
