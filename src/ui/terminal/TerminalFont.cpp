/*
 * Sets a VTE terminal's font from the desktop's monospace font setting and sets it again whenever
 * that key changes. The settings object exists only when the interface schema is installed and has
 * the key; without it, the fallback font is applied once and no change signal is connected.
 */
#include "ui/terminal/TerminalFont.h"

#include <giomm/settingsschemasource.h>

namespace quorvel {

namespace {

constexpr const char* kInterfaceSchema = "org.gnome.desktop.interface";
constexpr const char* kMonospaceKey = "monospace-font-name";
constexpr const char* kFallbackFont = "Monospace 11";

Glib::RefPtr<Gio::Settings> interfaceSettings() {
    auto source = Gio::SettingsSchemaSource::get_default();
    auto schema = source ? source->lookup(kInterfaceSchema, true) : nullptr;
    if (!schema || !schema->has_key(kMonospaceKey)) return nullptr;
    return Gio::Settings::create(kInterfaceSchema);
}

}  // namespace

TerminalFont::TerminalFont(VteTerminal* terminal)
    : terminal_(terminal), settings_(interfaceSettings()) {
    if (settings_)
        changed_ = settings_->signal_changed(kMonospaceKey).connect([this](const Glib::ustring&) {
            apply();
        });
    apply();
}

TerminalFont::~TerminalFont() = default;

std::string TerminalFont::desktopFontName() const {
    const std::string name = settings_ ? settings_->get_string(kMonospaceKey).raw() : "";
    // An empty value, whether set that way or because there are no settings, falls back to the
    // fixed font.
    return name.empty() ? kFallbackFont : name;
}

void TerminalFont::apply() {
    PangoFontDescription* font = pango_font_description_from_string(desktopFontName().c_str());
    vte_terminal_set_font(terminal_, font);
    pango_font_description_free(font);
}

}  // namespace quorvel
