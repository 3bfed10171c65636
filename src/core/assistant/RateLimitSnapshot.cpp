/*
 * Reads rate-limit state from a response's HTTP header fields. Each name is lowercased.
 * Retry-after is read as a plain number of seconds. Names under the x-ratelimit- or
 * anthropic-ratelimit- prefix are split into a field (limit, remaining or reset) and a dimension,
 * and their values are gathered per dimension in three maps. Those maps are then joined into one
 * window for each dimension that any of them holds. tightestWindow picks the window with the least
 * remaining share of its limit.
 */
#include "core/assistant/RateLimitSnapshot.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/InternetDate.h"

namespace quorvel {

namespace {

enum class Field { limit, remaining, reset };

std::string lowercased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// strtod as in the POSIX locale, whatever LC_NUMERIC the program runs under; the whole
// value must be the number.
std::optional<double> readNumber(const std::string& value) {
    // Text that is empty or starts with whitespace is refused here, because strtod would otherwise
    // skip leading whitespace.
    if (value.empty() || std::isspace(static_cast<unsigned char>(value.front())))
        return std::nullopt;
    // The "C" locale is made once and kept for the program's life, so "2.5" parses with a '.'
    // decimal point under any LC_NUMERIC.
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    double number = strtod_l(value.c_str(), &end, posix);
    // Trailing text makes the whole value fail, so "1.5s" gives nullopt.
    if (end != value.c_str() + value.size()) return std::nullopt;
    return number;
}

std::optional<std::int64_t> readInteger(std::string_view value) {
    // A leading '+' is taken off by hand, because from_chars accepts no '+'. "+30" gives 30, while
    // "+-5" and "+" alone give nullopt.
    const bool plus = !value.empty() && value.front() == '+';
    if (plus) value.remove_prefix(1);
    if (value.empty() || (plus && value.front() == '-')) return std::nullopt;
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return number;
}

std::optional<Moment> readReset(const std::string& value, Moment now) {
    // An internet date is tried first and taken as an absolute moment. A number is taken as
    // seconds after now, so "2.5" gives now plus 2.5 seconds.
    if (auto date = internetdate::parse(value)) return Moment(*date);
    if (auto seconds = readNumber(value)) return now + std::chrono::duration<double>(*seconds);
    return std::nullopt;
}

// The field and the dimension named by a header name without its prefix.
std::optional<std::pair<Field, std::string>> fieldAndDimension(std::string_view rest) {
    struct Marker {
        std::string_view text;
        bool leading;
        Field field;
    };
    static constexpr Marker kMarkers[] = {
        {"limit-", true, Field::limit},          {"remaining-", true, Field::remaining},
        {"reset-", true, Field::reset},          {"-limit", false, Field::limit},
        {"-remaining", false, Field::remaining}, {"-reset", false, Field::reset},
    };
    // Markers are tried in array order and the first match wins. "limit-tokens" gives (limit,
    // "tokens") and "tokens-remaining" gives (remaining, "tokens").
    for (const auto& marker : kMarkers) {
        if (marker.leading && startsWith(rest, marker.text))
            return std::pair{marker.field, std::string(rest.substr(marker.text.size()))};
        if (!marker.leading && endsWith(rest, marker.text))
            return std::pair{marker.field,
                             std::string(rest.substr(0, rest.size() - marker.text.size()))};
    }
    return std::nullopt;
}

template <class T>
void store(std::map<std::string, T>& map, const std::string& dimension, std::optional<T> value) {
    // A value that fails to parse erases what an earlier header stored for the dimension, so the
    // last header for a field decides.
    if (value)
        map[dimension] = *value;
    else
        map.erase(dimension);
}

}  // namespace

// Delegates with the current moment as both the observation time and the base for relative resets.
RateLimitSnapshot::RateLimitSnapshot(const HTTPHeaderFields& fields)
    : RateLimitSnapshot(fields, momentNow()) {}

RateLimitSnapshot::RateLimitSnapshot(const HTTPHeaderFields& fields, Moment now) : observedAt(now) {
    std::map<std::string, std::int64_t> limits;
    std::map<std::string, std::int64_t> remainings;
    std::map<std::string, Moment> resets;
    for (const auto& [name, value] : fields) {
        const std::string key = lowercased(name);
        if (key == "retry-after") {
            // An unreadable retry-after clears any earlier value.
            retryAfter = readNumber(value);
            continue;
        }
        std::string_view rest = key;
        // 12 and 20 are the lengths of the two prefixes, so rest starts at the marker.
        if (startsWith(rest, "x-ratelimit-"))
            rest.remove_prefix(12);
        else if (startsWith(rest, "anthropic-ratelimit-"))
            rest.remove_prefix(20);
        else
            continue;
        auto parsed = fieldAndDimension(rest);
        if (!parsed) continue;
        const auto& [field, dimension] = *parsed;
        switch (field) {
            case Field::limit:
                store(limits, dimension, readInteger(value));
                break;
            case Field::remaining:
                store(remainings, dimension, readInteger(value));
                break;
            case Field::reset:
                store(resets, dimension, readReset(value, now));
                break;
        }
    }
    // A std::set yields each dimension once and in sorted order, so windows come out ordered by
    // dimension name.
    std::set<std::string> dimensions;
    for (const auto* map : {&limits, &remainings})
        for (const auto& entry : *map) dimensions.insert(entry.first);
    for (const auto& entry : resets) dimensions.insert(entry.first);
    for (const auto& dimension : dimensions) {
        RateLimitWindow window{dimension, std::nullopt, std::nullopt, std::nullopt};
        if (auto it = limits.find(dimension); it != limits.end()) window.limit = it->second;
        if (auto it = remainings.find(dimension); it != remainings.end())
            window.remaining = it->second;
        if (auto it = resets.find(dimension); it != resets.end()) window.resetsAt = it->second;
        windows.push_back(std::move(window));
    }
}

std::optional<RateLimitWindow> RateLimitSnapshot::tightestWindow() const {
    std::optional<RateLimitWindow> tightest;
    double tightestFraction = 0;
    for (const auto& window : windows) {
        // Windows without both counts, or with a limit of zero or less, are skipped, which also
        // keeps the division below from dividing by zero.
        if (!window.limit || *window.limit <= 0 || !window.remaining) continue;
        // Remaining 20 of limit 100 gives 0.2. A remaining above the limit counts as 1 and a
        // negative remaining counts as 0.
        double fraction = std::clamp(
            static_cast<double>(*window.remaining) / static_cast<double>(*window.limit), 0.0, 1.0);
        // The comparison is strict, so on a tie the window whose dimension sorts first is kept.
        if (!tightest || fraction < tightestFraction) {
            tightest = window;
            tightestFraction = fraction;
        }
    }
    return tightest;
}

}  // namespace quorvel
