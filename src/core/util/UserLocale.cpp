#include "core/util/UserLocale.h"

#include <cstdlib>

namespace quorvel {

icu::Locale userLocale() {
    for (const char* variable : {"LC_ALL", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            icu::Locale locale = icu::Locale::createCanonical(value);
            if (!locale.isBogus() && *locale.getLanguage() != '\0') return locale;
        }
    }
    return icu::Locale::getRoot();
}

}  // namespace quorvel
