#include "base/Translation.h"

#include <clocale>

namespace quorvel {

void setUpTranslations() {
    std::setlocale(LC_ALL, "");
    bindtextdomain(kTextDomain, QUORVEL_LOCALE_DIR);
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    textdomain(kTextDomain);
}

}  // namespace quorvel
