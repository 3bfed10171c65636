#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/FileEntry.h"

namespace quorvel {

// Reads the output of longListingCommand and folderListingCommand: escaped names, so a line
// break or " -> " in a name cannot split or misplace it, decoded back to their raw bytes; or,
// where the host's ls can't escape, names as it shows them, told back by the exact names the
// host's shell gives beside them. Tolerant: a line that does not fit is dropped. Safe on any
// thread.

// How a listing's ls wrote its names.
enum class ListedNames {
    // GNU ls's escape quoting: every byte of a name can be read back.
    escaped,
    // As POSIX ls -q and busybox's ls write them: each byte it can't show is a "?", nothing is
    // quoted, and the " -> " after a link's name can't be told from one inside it. The exact
    // names of those lines come from elsewhere (LongListingReader::expectShownNames).
    shown,
};

// The shell command that runs "ls <options> <operands>" with escaped names, giving every
// time to the second with its offset from UTC where ls can (GNU ls; a plain listing names
// only the day of a file older than six months) and in ls's own style elsewhere.
std::string longListingCommand(std::string_view options, std::string_view operands);

// The shell command that lists the current folder ("ls -lA") on any POSIX host. GNU ls
// escapes its names; any other ls is run in the C locale, so that each byte it can't show
// is one "?", and before its output come the exact names of the items it may show so or
// split wrongly (names holding such a byte, a "?" or " -> ", and every link): the line
// kShownNamesLine, each name ended by a NUL byte, and kShownNamesEnd ended by one.
std::string folderListingCommand();
inline constexpr std::string_view kShownNamesLine = "//names";
inline constexpr std::string_view kShownNamesEnd = "//";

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
    // The lines that follow show their names (ListedNames::shown); exact holds the names of
    // the items that ls shows with a "?" or " -> ", and of its links, in any order. A line
    // that no exact name fits keeps ls's name, marked uncertain.
    void expectShownNames(std::vector<std::string> exact);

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
