#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Internet date and time (2026-06-24T12:00:30Z, 2026-06-24T07:00:30-05:00): the one reader and
// writer of dates in text that the program has.
namespace quorvel::internetdate {

using Date = std::chrono::system_clock::time_point;

enum class Fraction {
    refused,   // whole seconds only, as the AI service's rate-limit headers give them
    accepted,  // "12:00:30.25Z" too, as the settings file keeps dates
};

// The moment the text names; none unless the whole text is a date and time with seconds and
// "Z" or a numeric offset.
std::optional<Date> parse(std::string_view text, Fraction fraction = Fraction::refused);

// UTC with "Z", and the microseconds when there are any; parse reads it back exactly.
std::string format(Date date);

}  // namespace quorvel::internetdate
