#include "core/assistant/RateLimitSnapshot.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <set>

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
    if (value.empty() || std::isspace(static_cast<unsigned char>(value.front())))
        return std::nullopt;
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    double number = strtod_l(value.c_str(), &end, posix);
    if (end != value.c_str() + value.size()) return std::nullopt;
    return number;
}

std::optional<std::int64_t> readInteger(std::string_view value) {
    const bool plus = !value.empty() && value.front() == '+';
    if (plus) value.remove_prefix(1);
    if (value.empty() || (plus && value.front() == '-')) return std::nullopt;
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return number;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Internet date and time with whole seconds and "Z" or an offset such as +02:00:
// 2026-06-24T12:00:30Z. Fractional seconds are not accepted.
std::optional<Moment> readISO8601(std::string_view text) {
    auto digits = [&](std::size_t at, std::size_t count) -> std::optional<unsigned> {
        if (at + count > text.size()) return std::nullopt;
        unsigned value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        }
        return value;
    };
    auto is = [&](std::size_t at, char c) { return at < text.size() && text[at] == c; };
    auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !is(4, '-') || !is(7, '-') ||
        !(is(10, 'T') || is(10, 't')) || !is(13, ':') || !is(16, ':'))
        return std::nullopt;
    static constexpr unsigned kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (*month < 1 || *month > 12 || *day < 1 || *day > kDaysInMonth[*month - 1] || *hour > 23 ||
        *minute > 59 || *second > 60)
        return std::nullopt;
    std::int64_t offsetSeconds = 0;
    if (text.size() == 20 && (is(19, 'Z') || is(19, 'z'))) {
        offsetSeconds = 0;
    } else if (text.size() == 25 && (is(19, '+') || is(19, '-')) && is(22, ':')) {
        auto offsetHours = digits(20, 2), offsetMinutes = digits(23, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (*offsetHours * 3600 + *offsetMinutes * 60) * (is(19, '-') ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const std::int64_t seconds = daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 +
                                 *minute * 60 + *second - offsetSeconds;
    return Moment(std::chrono::duration<double>(static_cast<double>(seconds)));
}

std::optional<Moment> readReset(const std::string& value, Moment now) {
    if (auto date = readISO8601(value)) return date;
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
    if (value)
        map[dimension] = *value;
    else
        map.erase(dimension);
}

}  // namespace

RateLimitSnapshot::RateLimitSnapshot(const HTTPHeaderFields& fields)
    : RateLimitSnapshot(fields, momentNow()) {}

RateLimitSnapshot::RateLimitSnapshot(const HTTPHeaderFields& fields, Moment now) : observedAt(now) {
    std::map<std::string, std::int64_t> limits;
    std::map<std::string, std::int64_t> remainings;
    std::map<std::string, Moment> resets;
    for (const auto& [name, value] : fields) {
        const std::string key = lowercased(name);
        if (key == "retry-after") {
            retryAfter = readNumber(value);
            continue;
        }
        std::string_view rest = key;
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
        if (!window.limit || *window.limit <= 0 || !window.remaining) continue;
        double fraction = std::clamp(
            static_cast<double>(*window.remaining) / static_cast<double>(*window.limit), 0.0, 1.0);
        if (!tightest || fraction < tightestFraction) {
            tightest = window;
            tightestFraction = fraction;
        }
    }
    return tightest;
}

}  // namespace quorvel
