#include "core/files/ListedDate.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>

#include <chrono>
#include <memory>

#include "core/util/UserLocale.h"

namespace quorvel {

namespace {

UDate icuDate(FileEntry::Time time) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

// In the time zone the texts are written in.
bool sameDay(UDate a, UDate b) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status)) return false;
    calendar->setTime(a, status);
    const auto year = calendar->get(UCAL_YEAR, status);
    const auto day = calendar->get(UCAL_DAY_OF_YEAR, status);
    calendar->setTime(b, status);
    return U_SUCCESS(status) && calendar->get(UCAL_YEAR, status) == year &&
           calendar->get(UCAL_DAY_OF_YEAR, status) == day && U_SUCCESS(status);
}

}  // namespace

std::string listedDateText(FileEntry::Time date, bool timeOfDayKnown, FileEntry::Time now) {
    const UDate when = icuDate(date);
    const bool today = timeOfDayKnown && sameDay(when, icuDate(now));
    std::unique_ptr<icu::DateFormat> format(
        today ? icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, userLocale())
              : icu::DateFormat::createDateInstance(icu::DateFormat::kShort, userLocale()));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(when, text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

}  // namespace quorvel
