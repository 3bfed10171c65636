/*
 * Reads and writes internet date-time text, with GLib doing the calendar arithmetic. parse first
 * checks the exact shape with hasInternetShape, built on digitsAt, then turns lowercase "t" and
 * "z" into the capitals GLib reads. It converts through GLib to Unix seconds plus microseconds and
 * refuses moments the nanosecond system clock cannot hold. format splits a time point into whole
 * seconds and a microsecond remainder before asking GLib for ISO 8601 text. Both give an empty
 * result, not an exception, when GLib returns nothing.
 */
#include "platform/InternetDate.h"

#include <glib.h>

#include <cctype>
#include <memory>

namespace quorvel::internetdate {

namespace {

using DateTimePtr = std::unique_ptr<GDateTime, decltype(&g_date_time_unref)>;

bool digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    // A run reaching past the end is simply false, so callers may probe beyond the text, as the
    // fraction loop does.
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// GLib reads many ISO 8601 forms (week dates, no seconds, "+0200"); only the internet form is
// taken, so the shape is checked before GLib does the calendar arithmetic.
bool hasInternetShape(std::string_view text, Fraction fraction) {
    // Positions up to 18 are indexed directly; parse has already made sure the text holds at least
    // 20 characters.
    if (!digitsAt(text, 0, 4) || text[4] != '-' || !digitsAt(text, 5, 2) || text[7] != '-' ||
        !digitsAt(text, 8, 2) || (text[10] != 'T' && text[10] != 't') || !digitsAt(text, 11, 2) ||
        text[13] != ':' || !digitsAt(text, 14, 2) || text[16] != ':' || !digitsAt(text, 17, 2))
        return false;
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        if (fraction == Fraction::refused) return false;
        std::size_t digits = 0;
        while (digitsAt(text, at + 1 + digits, 1)) ++digits;
        if (digits == 0) return false;
        // For "12:00:30.25Z" the two digits move at from 19 to 22, leaving the zone "Z".
        at += 1 + digits;
    }
    std::string_view zone = text.substr(at);
    if (zone == "Z" || zone == "z") return true;
    // A numeric offset has exactly the form "-05:00".
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digitsAt(zone, 1, 2) &&
           zone[3] == ':' && digitsAt(zone, 4, 2);
}

}  // namespace

std::optional<Date> parse(std::string_view text, Fraction fraction) {
    // Twenty characters is the shortest accepted text, as in "2026-06-24T12:00:30Z".
    if (text.size() < 20 || !hasInternetShape(text, fraction)) return std::nullopt;
    // GLib takes the capital letters only; the internet form allows both.
    std::string copy(text);
    copy[10] = 'T';
    // Only the "Z" zone ends in a letter, so the last character is the one to check.
    if (copy.back() == 'z') copy.back() = 'Z';
    DateTimePtr parsed(g_date_time_new_from_iso8601(copy.c_str(), nullptr), &g_date_time_unref);
    if (!parsed) return std::nullopt;
    const auto since = std::chrono::seconds(g_date_time_to_unix(parsed.get())) +
                       std::chrono::microseconds(g_date_time_get_microsecond(parsed.get()));
    // The clock counts nanoseconds in 64 bits, which reach from 1677 to 2262 only.
    using std::chrono::ceil, std::chrono::floor, std::chrono::microseconds;
    // Rounding the limits inward keeps the conversion to nanoseconds below from overflowing.
    if (since < ceil<microseconds>(Date::duration::min()) ||
        since > floor<microseconds>(Date::duration::max()))
        return std::nullopt;
    return Date(std::chrono::duration_cast<Date::duration>(since));
}

std::string format(Date date) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(date.time_since_epoch());
    // Flooring keeps the remainder non-negative: -1.5 s becomes -2 s plus 500000 microseconds.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(micros);
    DateTimePtr whole(g_date_time_new_from_unix_utc(seconds.count()), &g_date_time_unref);
    if (!whole) return {};
    DateTimePtr exact(g_date_time_add(whole.get(), (micros - seconds).count()), &g_date_time_unref);
    if (!exact) return {};
    std::unique_ptr<gchar, decltype(&g_free)> text(g_date_time_format_iso8601(exact.get()),
                                                   &g_free);
    return text ? std::string(text.get()) : std::string();
}

}  // namespace quorvel::internetdate
