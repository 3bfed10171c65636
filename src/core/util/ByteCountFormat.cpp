#include "core/util/ByteCountFormat.h"

#include <unicode/numberformatter.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "base/Translation.h"
#include "core/util/UserLocale.h"

namespace quorvel {

namespace {

// Making a locale's formatters costs far more than using them, and a file table writes a size
// per row: each thread keeps the pair for the locale it last wrote in.
struct Formatters {
    std::string localeName;
    icu::number::LocalizedNumberFormatter whole;
    icu::number::LocalizedNumberFormatter oneDigit;
};

const Formatters& formatters() {
    thread_local std::unique_ptr<Formatters> kept;
    const std::string name = userLocaleName(LocaleCategory::numeric);
    if (!kept || kept->localeName != name) {
        const auto locale = userLocale(LocaleCategory::numeric);
        kept = std::make_unique<Formatters>(
            Formatters{name,
                       icu::number::NumberFormatter::withLocale(locale).precision(
                           icu::number::Precision::integer()),
                       icu::number::NumberFormatter::withLocale(locale).precision(
                           icu::number::Precision::fixedFraction(1))});
    }
    return *kept;
}

std::string formatted(double value, bool fraction) {
    UErrorCode status = U_ZERO_ERROR;
    std::string text;
    const auto& kept = formatters();
    (fraction ? kept.oneDigit : kept.whole)
        .formatDouble(value, status)
        .toString(status)
        .toUTF8String(text);
    return U_SUCCESS(status) ? text : std::to_string(static_cast<std::int64_t>(value));
}

std::string scaled(std::int64_t bytes, double base, const std::array<const char*, 6>& units) {
    if (bytes == 0) return _("0 bytes");
    if (bytes > -base && bytes < base)
        return compose(
            ngettext("%1 byte", "%1 bytes", static_cast<unsigned long>(std::llabs(bytes))),
            {formatted(static_cast<double>(bytes), false)});
    double value = static_cast<double>(bytes) / base;
    std::size_t unit = 0;
    // The value rounded to one digit must stay below the next unit.
    while ((value >= base - 0.05 || value <= -(base - 0.05)) && unit + 1 < units.size()) {
        value /= base;
        ++unit;
    }
    return compose(_(units[unit]), {formatted(value, true)});
}

}  // namespace

std::string ByteCountFormat::file(std::int64_t bytes) {
    // Translators: %1 is a number with one fraction digit, such as 2.5.
    return scaled(bytes, 1000.0,
                  {N_("%1 kB"), N_("%1 MB"), N_("%1 GB"), N_("%1 TB"), N_("%1 PB"), N_("%1 EB")});
}

std::string ByteCountFormat::memory(std::int64_t bytes) {
    return scaled(
        bytes, 1024.0,
        {N_("%1 KiB"), N_("%1 MiB"), N_("%1 GiB"), N_("%1 TiB"), N_("%1 PiB"), N_("%1 EiB")});
}

}  // namespace quorvel
