#pragma once

#include <giomm/settings.h>
#include <vte/vte.h>

#include <string>

#include "base/ScopedConnection.h"

namespace quorvel {

// A terminal's font: the desktop's monospace font, followed as the user changes it.
class TerminalFont {
  public:
    explicit TerminalFont(VteTerminal* terminal);
    ~TerminalFont();
    TerminalFont(const TerminalFont&) = delete;
    TerminalFont& operator=(const TerminalFont&) = delete;

    // org.gnome.desktop.interface monospace-font-name where that schema is installed (read
    // only then: a missing schema would abort), else "Monospace 11".
    std::string desktopFontName() const;

  private:
    void apply();

    VteTerminal* terminal_;
    Glib::RefPtr<Gio::Settings> settings_;
    ScopedConnection changed_;
};

}  // namespace quorvel
