#pragma once

#include <unicode/locid.h>

namespace quorvel {

// The locale of the user's texts from LC_ALL, else LANG; the root locale for "C", "POSIX"
// and nothing. LC_NUMERIC is not read: a toolkit's setlocale changes nothing here.
icu::Locale userLocale();

}  // namespace quorvel
