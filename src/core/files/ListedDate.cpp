/*
 * Formats a FileEntry time with ICU short formats: text shows the time of day when the time of day
 * is known and the date falls on the same calendar day as now, otherwise the short date.
 */
#include "core/files/ListedDate.h"

#include <chrono>

#include "core/util/UserLocale.h"

namespace quorvel {

namespace {

UDate icuDate(FileEntry::Time time) {
    // ICU's UDate counts milliseconds since the epoch, so the clock's duration is converted to
    // that unit.
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

}  // namespace

ListedDateFormat::ListedDateFormat()
    : dates_(icu::DateFormat::createDateInstance(icu::DateFormat::kShort,
                                                 userLocale(LocaleCategory::time))),
      times_(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort,
                                                 userLocale(LocaleCategory::time))) {
    UErrorCode status = U_ZERO_ERROR;
    calendar_.reset(icu::Calendar::createInstance(status));
    // Without a calendar sameDay answers false, so every entry shows its date.
    if (U_FAILURE(status)) calendar_.reset();
}

// In the time zone the texts are written in.
bool ListedDateFormat::sameDay(UDate a, UDate b) {
    if (!calendar_) return false;
    UErrorCode status = U_ZERO_ERROR;
    calendar_->setTime(a, status);
    const auto year = calendar_->get(UCAL_YEAR, status);
    const auto day = calendar_->get(UCAL_DAY_OF_YEAR, status);
    calendar_->setTime(b, status);
    // status collects a failure from any of the calls, and any failure counts as a different day.
    return U_SUCCESS(status) && calendar_->get(UCAL_YEAR, status) == year &&
           calendar_->get(UCAL_DAY_OF_YEAR, status) == day && U_SUCCESS(status);
}

std::string ListedDateFormat::text(FileEntry::Time date, bool timeOfDayKnown, FileEntry::Time now) {
    const UDate when = icuDate(date);
    // With only a date known, an entry from today still shows its date.
    const bool today = timeOfDayKnown && sameDay(when, icuDate(now));
    const auto& format = today ? times_ : dates_;
    if (!format) return {};
    icu::UnicodeString text;
    format->format(when, text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

std::string listedDateText(FileEntry::Time date, bool timeOfDayKnown, FileEntry::Time now) {
    return ListedDateFormat().text(date, timeOfDayKnown, now);
}

}  // namespace quorvel
