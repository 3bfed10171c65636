#include "core/util/ByteCountFormat.h"

#include <unicode/numberformatter.h>

#include <array>
#include <memory>

#include "base/Translation.h"
#include "core/util/UserLocale.h"

namespace quorvel {

namespace {

const icu::number::LocalizedNumberFormatter& formatter(bool fraction) {
    static const auto whole = icu::number::NumberFormatter::withLocale(userLocale())
                                  .precision(icu::number::Precision::integer());
    static const auto oneDigit = icu::number::NumberFormatter::withLocale(userLocale())
                                     .precision(icu::number::Precision::fixedFraction(1));
    return fraction ? oneDigit : whole;
}

std::string formatted(double value, bool fraction) {
    UErrorCode status = U_ZERO_ERROR;
    std::string text;
    formatter(fraction).formatDouble(value, status).toString(status).toUTF8String(text);
    return U_SUCCESS(status) ? text : std::to_string(static_cast<std::int64_t>(value));
}

std::string scaled(std::int64_t bytes, double base, const std::array<const char*, 6>& units) {
    if (bytes == 0) return _("0 bytes");
    if (bytes > -base && bytes < base)
        return formatted(static_cast<double>(bytes), false) +
               ngettext(" byte", " bytes", static_cast<unsigned long>(bytes));
    double value = static_cast<double>(bytes) / base;
    std::size_t unit = 0;
    // The value rounded to one digit must stay below the next unit.
    while ((value >= base - 0.05 || value <= -(base - 0.05)) && unit + 1 < units.size()) {
        value /= base;
        ++unit;
    }
    return formatted(value, true) + " " + _(units[unit]);
}

}  // namespace

std::string ByteCountFormat::file(std::int64_t bytes) {
    return scaled(bytes, 1000.0, {N_("kB"), N_("MB"), N_("GB"), N_("TB"), N_("PB"), N_("EB")});
}

std::string ByteCountFormat::memory(std::int64_t bytes) {
    return scaled(bytes, 1024.0,
                  {N_("KiB"), N_("MiB"), N_("GiB"), N_("TiB"), N_("PiB"), N_("EiB")});
}

}  // namespace quorvel
