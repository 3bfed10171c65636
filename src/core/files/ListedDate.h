#pragma once

#include <unicode/calendar.h>
#include <unicode/datefmt.h>

#include <memory>
#include <string>

#include "core/files/FileEntry.h"

namespace quorvel {

// The file list's date: short, so that the names keep the room, as in GNOME Files. An entry
// changed today shows its time, any other its numeric date; both in the user's locale. The
// information panel shows the full date.
//
// Making the locale's formats costs far more than using them, so a table keeps one of these
// for all its rows. One thread at a time.
class ListedDateFormat {
  public:
    ListedDateFormat();

    std::string text(FileEntry::Time date, bool timeOfDayKnown, FileEntry::Time now);

  private:
    bool sameDay(UDate a, UDate b);

    std::unique_ptr<icu::Calendar> calendar_;
    std::unique_ptr<icu::DateFormat> dates_;
    std::unique_ptr<icu::DateFormat> times_;
};

// The same for a single date.
std::string listedDateText(FileEntry::Time date, bool timeOfDayKnown, FileEntry::Time now);

}  // namespace quorvel
