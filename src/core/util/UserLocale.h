#pragma once

#include <unicode/locid.h>

#include <cstdint>
#include <string>

namespace quorvel {

// Which of the user's locale settings a text follows. GNOME's Formats setting sets LC_TIME,
// LC_NUMERIC and LC_MONETARY apart from the language of the texts.
enum class LocaleCategory { numeric, time, monetary, collate };

// The setting's value ("de_DE.UTF-8"), read from the environment as the C library reads it:
// LC_ALL, else the category's own variable, else LANG, the first one set and not empty; "C"
// when none is. Read at each call, never from the process's setlocale, so a toolkit that
// changes the C library's locale changes nothing here.
std::string userLocaleName(LocaleCategory category);

// That locale for ICU; the root locale for "C", "POSIX" and nothing.
icu::Locale userLocale(LocaleCategory category);

// A whole number as the user's LC_NUMERIC writes it ("12,345", "12.345").
std::string localNumber(std::int64_t value);

}  // namespace quorvel
