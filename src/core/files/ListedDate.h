#pragma once

#include <string>

#include "core/files/FileEntry.h"

namespace quorvel {

// The file list's date: short, so that the names keep the room, as in GNOME Files. An entry
// changed today shows its time, any other its numeric date; both in the user's locale. The
// information panel shows the full date.
std::string listedDateText(FileEntry::Time date, bool timeOfDayKnown, FileEntry::Time now);

}  // namespace quorvel
