#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileEntry.h"

namespace quorvel {

// Reads the output of longListingCommand: escaped names, so a line break or " -> " in a
// name cannot split or misplace it, decoded back to their raw bytes. Tolerant: a line that
// does not fit is dropped. Safe on any thread.

// The shell command that runs "ls <options> <operands>" with escaped names, giving every
// time to the second with its offset from UTC where ls can (GNU ls; a plain listing names
// only the day of a file older than six months) and in ls's own style elsewhere.
std::string longListingCommand(std::string_view options, std::string_view operands);

// The entries of the readable lines, in line order; every entry gets directoryPath.
// now dates the lines that carry a time instead of a year.
std::vector<FileEntry> parseLongListing(std::string_view output, const std::string& directoryPath,
                                        FileEntry::Time now);

// Reads the lines of one listing one at a time, as they arrive; the texts that repeat
// (owners, groups, modes) are kept once for the whole listing. One thread at a time.
class LongListingReader {
  public:
    LongListingReader(const std::string& directoryPath, FileEntry::Time now);
    ~LongListingReader();
    LongListingReader(LongListingReader&&) noexcept;
    LongListingReader& operator=(LongListingReader&&) noexcept;

    // The entry of one line (without its line break); nothing when it does not read as one.
    std::optional<FileEntry> read(std::string_view line);

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

std::optional<FileEntry> parseLongListingLine(std::string_view line,
                                              const std::string& directoryPath,
                                              FileEntry::Time now);

// The local time that ls means by month, day and a "HH:MM" or year field. A time of day
// lies in now's year, or the year before when that would put it more than two days ahead.
std::optional<FileEntry::Time> listingDate(int month, int day, std::string_view timeOrYear,
                                           FileEntry::Time now);

}  // namespace quorvel
