#pragma once

// The program's user-visible texts go through gettext: _() translates a text, N_() marks one
// kept in a table and translated where it is shown, C_() translates a text whose meaning needs
// a context, ngettext() picks the form for a count. English is the source language, so an
// untranslated run shows the texts exactly as written.
//
// A text that holds a value is one whole sentence with placeholders, filled by compose(), so
// that a translator can put the value where the language wants it; pieces of a sentence are
// never joined (scripts/check-joined-texts holds every source to it).
#include <glib/gi18n.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr const char* kTextDomain = "quorvel";

// Binds the text domain to the installed translations and selects the user's locale. Called
// once at start-up, before any text is shown.
void setUpTranslations();

// The text with %1 … %9 replaced by the values in order and %% by %. A placeholder without a
// value, and any other %, stay as they are; a value is never read for placeholders itself.
std::string compose(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace quorvel
