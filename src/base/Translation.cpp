/*
 * Sets up gettext for the user's locale and fills numbered placeholders in translated sentences,
 * reading the text once from left to right.
 */
#include "base/Translation.h"

#include <clocale>
#include <vector>

namespace quorvel {

void setUpTranslations() {
    std::setlocale(LC_ALL, "");
    bindtextdomain(kTextDomain, QUORVEL_LOCALE_DIR);
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    textdomain(kTextDomain);
}

std::string compose(std::string_view text, std::initializer_list<std::string_view> values) {
    const std::vector<std::string_view> filling(values);
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // A doubled % is consumed before any placeholder check, so "%%1" gives the literal "%1"
        // rather than the first value.
        if (text[i] == '%' && next == '%') {
            result += '%';
            ++i;
        } else if (text[i] == '%' && next >= '1' && next <= '9' &&
                   static_cast<std::size_t>(next - '1') < filling.size()) {
            result += filling[static_cast<std::size_t>(next - '1')];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace quorvel
