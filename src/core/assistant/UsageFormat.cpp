/*
 * Turns token counts, dollar amounts and time spans into short display strings. Token counts and
 * the fallback cost text go through std::to_chars, which ignores the locale. Costs are normally
 * laid out by an ICU currency formatter opened for the user's monetary locale, with the currency
 * fixed to US dollars. ICU's UTF-16 result is converted to UTF-8 by one call that measures and a
 * second that fills.
 */
#include "core/assistant/UsageFormat.h"

#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/util/UserLocale.h"

namespace quorvel {

namespace {

// Writes value in fixed notation with precision fraction digits; to_chars uses no locale, so the
// separator is a full stop in every locale.
std::string fixed(double value, int precision) {
    std::array<char, 64> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                std::chars_format::fixed, precision);
    return std::string(buffer.data(), result.ptr);
}

// The locale that money is shown in. The C locale has no currency conventions of its own, so
// it gets the US ones.
std::string monetaryLocaleName() {
    std::string name = userLocaleName(LocaleCategory::monetary);
    // Strips an encoding or modifier suffix, so "de_DE.UTF-8" becomes "de_DE" and "sr_RS@latin"
    // becomes "sr_RS".
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return "en_US";
    return name;
}

// Lets unique_ptr close the ICU formatter on every return path of formatCost.
struct FormatCloser {
    void operator()(UNumberFormat* format) const { unum_close(format); }
};

std::string toUTF8(const UChar* text, int32_t length) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    // With a null buffer this call only measures: it sets needed and leaves an overflow status,
    // which is why status is reset before the second call fills the string.
    u_strToUTF8(nullptr, 0, &needed, text, length, &status);
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(utf8.data(), needed, nullptr, text, length, &status);
    return U_SUCCESS(status) ? utf8 : std::string();
}

}  // namespace

// Example: 1500 becomes 1.5 with one digit, giving "1.5K"; 2500000 gives "2.50M". Negative counts
// fall into the first branch.
std::string formatTokenCount(std::int64_t count) {
    if (count <= 999) return std::to_string(count);
    if (count <= 999999) return fixed(static_cast<double>(count) / 1000.0, 1) + "K";
    return fixed(static_cast<double>(count) / 1000000.0, 2) + "M";
}

std::string formatCost(double dollars) {
    // A fraction of a cent would round to $0.00 and read as free; zero and negative amounts go on
    // to the formatter.
    if (dollars > 0 && dollars < 0.01) return "<$0.01";
    UErrorCode status = U_ZERO_ERROR;
    const std::string locale = monetaryLocaleName();
    // status carries across the ICU calls: once one fails, the following ones return at once, and
    // the check after formatting catches it.
    std::unique_ptr<UNumberFormat, FormatCloser> format(
        unum_open(UNUM_CURRENCY, nullptr, 0, locale.c_str(), nullptr, &status));
    static const UChar kUSD[] = {u'U', u'S', u'D', 0};
    unum_setTextAttribute(format.get(), UNUM_CURRENCY_CODE, kUSD, 3, &status);
    unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, 2);
    unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, 2);
    unum_setAttribute(format.get(), UNUM_ROUNDING_MODE, UNUM_ROUND_HALFEVEN);
    std::array<UChar, 128> buffer{};
    int32_t length = unum_formatDouble(format.get(), dollars, buffer.data(),
                                       static_cast<int32_t>(buffer.size()), nullptr, &status);
    // On any ICU failure, a 128-unit buffer that is too small included, the result falls back to
    // "$" and a locale-free amount such as "$12.50".
    if (U_FAILURE(status)) return fixed(dollars, 2).insert(0, 1, '$');
    return toUTF8(buffer.data(), length);
}

std::string formatTimeUntil(Moment date, Moment now) {
    const double seconds = (date - now).count();
    // NaN compares false with everything, so it is tested on its own; a date already past gives
    // "0s".
    if (std::isnan(seconds) || seconds < 0) return "0s";
    if (seconds < 60) return std::to_string(static_cast<std::int64_t>(seconds)) + "s";
    if (seconds < 3600) return std::to_string(static_cast<std::int64_t>(seconds / 60)) + "m";
    // Each unit is truncated: 119 seconds gives "1m", and 7199 seconds gives "1h". The negated
    // test below also catches infinity, and it keeps the int64 cast to values the type can hold.
    const double hours = std::trunc(seconds / 3600);
    // Beyond what a count of hours can hold, the reset is as good as never.
    if (!(hours < 9.2e18)) return "∞";
    return std::to_string(static_cast<std::int64_t>(hours)) + "h";
}

}  // namespace quorvel
