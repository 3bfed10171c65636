#pragma once

// The program's user-visible texts go through gettext: _() translates a text, N_() marks one
// kept in a table and translated where it is shown, C_() translates a text whose meaning needs
// a context, ngettext() picks the form for a count. English is the source language, so an
// untranslated run shows the texts exactly as written.
#include <glib/gi18n.h>

namespace quorvel {

inline constexpr const char* kTextDomain = "quorvel";

// Binds the text domain to the installed translations and selects the user's locale. Called
// once at start-up, before any text is shown.
void setUpTranslations();

}  // namespace quorvel
