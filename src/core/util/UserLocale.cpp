/*
 * Reads the user's locale for one category from the environment, turns it into an ICU locale with
 * the root locale as fallback, and formats whole numbers in the numeric one. Nothing is cached, so
 * each call sees the environment as it is then.
 */
#include "core/util/UserLocale.h"

#include <unicode/numberformatter.h>

#include <cstdlib>

namespace quorvel {

namespace {

const char* variableOf(LocaleCategory category) {
    switch (category) {
        case LocaleCategory::numeric:
            return "LC_NUMERIC";
        case LocaleCategory::time:
            return "LC_TIME";
        case LocaleCategory::monetary:
            return "LC_MONETARY";
        case LocaleCategory::collate:
            return "LC_COLLATE";
    }
    return "LANG";
}

}  // namespace

std::string userLocaleName(LocaleCategory category) {
    // The first variable that is set and not empty wins: with LC_ALL unset, LC_NUMERIC empty and
    // LANG "de_DE.UTF-8", the numeric category resolves to "de_DE.UTF-8".
    for (const char* variable : {"LC_ALL", variableOf(category), "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return "C";
}

icu::Locale userLocale(LocaleCategory category) {
    const std::string name = userLocaleName(category);
    icu::Locale locale = icu::Locale::createCanonical(name.c_str());
    if (locale.isBogus() || *locale.getLanguage() == '\0') return icu::Locale::getRoot();
    return locale;
}

std::string localNumber(std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    std::string text;
    icu::number::NumberFormatter::withLocale(userLocale(LocaleCategory::numeric))
        .formatInt(value, status)
        .toString(status)
        .toUTF8String(text);
    // Any ICU failure gives plain digits with no grouping, 12345 as "12345".
    return U_SUCCESS(status) ? text : std::to_string(value);
}

}  // namespace quorvel
