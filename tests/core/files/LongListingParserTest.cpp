/*
 * Tests how lines of an ls long listing become FileEntry values. It covers reading each field,
 * keeping names as listed or unescaping them to their bytes, leaving unreadable fields empty or
 * dropping the line, three ways of writing the time, and whole listings given at once or streamed
 * in chunks through ListingOutputReader. A fixture pins the time zone and offers local() to build
 * expected times and line() to parse one line in /srv at a fixed now.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/files/ListingOutputReader.h"
#include "core/files/LongListingParser.h"
#include "support/ScopedEnvironment.h"

namespace quorvel {
namespace {

using Kind = FileEntry::Kind;
using Time = FileEntry::Time;

// Local dates in a fixed zone with summer time, so no test depends on the machine's zone.
class LongListingParser : public ::testing::Test {
  protected:
    // The zone must be set before local() or any parse runs, because both work in local time.
    LongListingParser() { environment_.set("TZ", "CET-1CEST,M3.5.0,M10.5.0/3"); }

    // Returns the instant at which the local wall clock shows the given date and time, using
    // GLib's local zone. Both GLib objects are released once the seconds are read.
    static Time local(int year, int month, int day, int hour = 0, int minute = 0) {
        GTimeZone* zone = g_time_zone_new_local();
        GDateTime* date = g_date_time_new(zone, year, month, day, hour, minute, 0);
        const auto seconds = g_date_time_to_unix(date);
        g_date_time_unref(date);
        g_time_zone_unref(zone);
        return Time(std::chrono::seconds(seconds));
    }

    std::optional<FileEntry> line(const std::string& text) {
        // Lines dated by time of day take their year from this now, 2026-03-10 12:00.
        return parseLongListingLine(text, "/srv", local(2026, 3, 10, 12));
    }

    test::ScopedEnvironment environment_;
};

TEST_F(LongListingParser, ReadsTheFieldsOfEachKindOfLine) {
    // Jan 5 12:30 is not ahead of now, so it falls in 2026. The permissions keep the nine mode
    // letters without the type letter.
    auto folder = line("drwxr-xr-x 5 root wheel 160 Jan 5 12:30 My Folder");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->name, "My Folder");
    EXPECT_EQ(folder->kind, Kind(Kind::Case::directory));
    EXPECT_EQ(folder->permissions, "rwxr-xr-x");
    EXPECT_EQ(folder->linkCount, 5);
    EXPECT_EQ(folder->owner, "root");
    EXPECT_EQ(folder->group, "wheel");
    EXPECT_EQ(folder->size, 160);
    EXPECT_EQ(folder->directoryPath, "/srv");
    EXPECT_EQ(folder->modified, local(2026, 1, 5, 12, 30));
    EXPECT_EQ(folder->symlinkIsDirectory, std::nullopt);

    // A trailing @ on the mode is skipped, and a year in place of a time gives local midnight of
    // that day.
    auto marked = line("-rw-r--r--@ 1 user staff 1024 Dec 24  2023 notes.txt");
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->kind, Kind(Kind::Case::regular));
    EXPECT_EQ(marked->permissions, "rw-r--r--");
    EXPECT_EQ(marked->modified, local(2023, 12, 24));

    // For a link, the name ends at " -> " and the rest is the target.
    auto link = line("lrwxrwxrwx 1 root root 7 Mar 3 09:00 bin -> usr/bin");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, Kind(Kind::Case::symlink));
    EXPECT_EQ(link->name, "bin");
    EXPECT_EQ(link->linkTarget, "usr/bin");

    // Device lines give "major, minor" where the size would be, so the size stays empty and the
    // name is still found after the date.
    for (const char* text : {"crw-rw-rw- 1 root tty 5, 0 Mar 3 09:00 tty",
                             "brw-rw---- 1 root disk 8, 1 Mar 3 09:00 sda1"}) {
        auto device = line(text);
        ASSERT_TRUE(device) << text;
        EXPECT_EQ(device->kind, Kind::other(text[0]));
        EXPECT_EQ(device->size, std::nullopt);
    }
    EXPECT_EQ(line("crw-rw-rw- 1 root tty 5, 0 Mar 3 09:00 tty")->name, "tty");
    EXPECT_EQ(line("prw-r--r-- 1 u g 0 Mar 3 09:00 fifo")->kind, Kind::other('p'));
    EXPECT_EQ(line("srwxr-xr-x 1 u g 0 Mar 3 09:00 sock")->kind, Kind::other('s'));
}

TEST_F(LongListingParser, KeepsNamesAsListed) {
    // Exactly one space separates the time from the name, so a second space becomes part of the
    // name, as do trailing spaces.
    EXPECT_EQ(line("-rw-r--r-- 1 user staff 10 Mar 3 09:00  x")->name, " x");
    EXPECT_EQ(line("-rw-r--r-- 1 user staff 10 Mar 3 09:00 a  b ")->name, "a  b ");
    // Only links are split at " -> "; a regular file keeps the arrow in its name.
    auto arrow = line("-rw-r--r-- 1 user staff 10 Mar 3 09:00 a -> b");
    EXPECT_EQ(arrow->name, "a -> b");
    EXPECT_EQ(arrow->linkTarget, std::nullopt);
    // The split happens at the first arrow, and a link with no arrow has no target.
    EXPECT_EQ(line("lrwxrwxrwx 1 u g 1 Mar 3 09:00 x -> y -> z")->linkTarget, "y -> z");
    EXPECT_EQ(line("lrwxrwxrwx 1 u g 1 Mar 3 09:00 dangling")->linkTarget, std::nullopt);
    EXPECT_EQ(line("-rw-r--r-- 1 u g 1 Mar 3 09:00 $(rm -rf ~)'\"")->name, "$(rm -rf ~)'\"");
    EXPECT_EQ(line("-rw-r--r-- 1 u g 1 Mar 3 09:00 caf\u00e9 \u2014 \ufffd")->name,
              "caf\u00e9 \u2014 \ufffd");
    EXPECT_EQ(line("-rw-r--r-- 1 u g 1 Mar 3 09:00 tab\there")->name, "tab\there");
}

TEST_F(LongListingParser, DecodesEscapedNamesToTheirBytes) {
    struct Case {
        std::string listed;
        std::string name;
        std::optional<std::string> target;
    };
    const std::vector<Case> cases = {
        {"-rw-r--r-- 1 u g 1 Mar 3 09:00 a\\nb", "a\nb", std::nullopt},
        {"-rw-r--r-- 1 u g 1 Mar 3 09:00 x\\\\y", "x\\y", std::nullopt},
        {"-rw-r--r-- 1 u g 1 Mar 3 09:00 \\ lead\\ ", " lead ", std::nullopt},
        {"-rw-r--r-- 1 u g 1 Mar 3 09:00 tab\\tname\\r", "tab\tname\r", std::nullopt},
        {"-rw-r--r-- 1 u g 1 Mar 3 09:00 \\377\\376.bin", "\xff\xfe.bin", std::nullopt},
        {"-rw-r--r-- 1 u g 1 Mar 3 09:00 e\\033x\\001", "e\033x\001", std::nullopt},
        {"-rw-r--r-- 1 u g 1 Mar 3 09:00 q\\ ->\\ r", "q -> r", std::nullopt},
        {"lrwxrwxrwx 1 u g 1 Mar 3 09:00 l\\ ->\\ t -> t\\ s", "l -> t", "t s"},
        {"lrwxrwxrwx 1 u g 1 Mar 3 09:00 \\\\ -> a\\nb", "\\", "a\nb"},
        {"-rw-r--r-- 1 u g 1 Mar 3 09:00 odd\\q\\", "oddq\\", std::nullopt},
    };
    for (const auto& [listed, name, target] : cases) {
        const auto entry = line(listed);
        ASSERT_TRUE(entry) << listed;
        EXPECT_EQ(entry->name, name) << listed;
        EXPECT_EQ(entry->linkTarget, target) << listed;
    }
    EXPECT_FALSE(line("drwxr-xr-x 1 u g 1 Mar 3 09:00 \\056"));
}

TEST_F(LongListingParser, UnreadableFieldsLeaveValuesAbsentOrDropTheLine) {
    // A size or link count that is not a number, or a time or calendar date that cannot exist,
    // empties only that field and keeps the entry.
    EXPECT_EQ(line("-rw-r--r-- 1 user staff ? Mar 3 09:00 f")->size, std::nullopt);
    EXPECT_EQ(line("-rw-r--r-- x user staff 10 Mar 3 09:00 f")->linkCount, std::nullopt);
    EXPECT_EQ(line("-rw-r--r-- 1 user staff 10 Mar 3 10:0x f")->modified, std::nullopt);
    EXPECT_EQ(line("-rw-r--r-- 1 user staff 10 Feb 30 2024 f")->modified, std::nullopt);
    // One leading plus is accepted. A sign after it, or a twenty-digit size, reads as unknown.
    EXPECT_EQ(line("-rw-r--r-- 1 user staff +10 Mar 3 09:00 f")->size, 10);
    EXPECT_EQ(line("-rw-r--r-- 1 user staff +-10 Mar 3 09:00 f")->size, std::nullopt);
    EXPECT_EQ(line("-rw-r--r-- 1 user staff 99999999999999999999 Mar 3 09:00 f")->size,
              std::nullopt);
    // None of these gives an entry: the dot entries, the total line, a mode one letter short, an
    // unknown type letter, a lowercase month, a day that is not a number, a missing or blank name,
    // a cut-off device line, a line with leading whitespace, error text and an empty line.
    const std::vector<std::string> dropped = {
        "drwxr-xr-x 2 user staff 64 Mar 3 09:00 .",
        "drwxr-xr-x 2 user staff 64 Mar 3 09:00 ..",
        "total 48",
        "drwxr-xr- 2 user staff 64 Mar 3 09:00 short",
        "xrwxr-xr-x 2 user staff 64 Mar 3 09:00 badtype",
        "-rw-r--r-- 1 user staff 10 mar 3 09:00 f",
        "-rw-r--r-- 1 user staff 10 Mar x 09:00 f",
        "-rw-r--r-- 1 user staff 10 Mar 3 09:00",
        "-rw-r--r-- 1 user staff 10 Mar 3 09:00 ",
        "crw-rw-rw- 1 root tty 5,",
        "\t-rw-r--r-- 1 user staff 10 Mar 3 09:00 f",
        "ls: cannot access 'x': No such file or directory",
        "",
    };
    for (const auto& text : dropped) EXPECT_FALSE(line(text)) << text;
}

TEST_F(LongListingParser, ListingKeepsLineOrderAndSkipsTheRest) {
    // Blank lines, the total and the noise are skipped, and the kept entries stay in line order, b
    // before a. In the root folder their ids are /b and /a, with no doubled slash.
    const auto entries = parseLongListing(
        "total 8\n\n-rw-r--r-- 1 u g 1 Mar 3 09:00 b\nnoise\r\n"
        "drwxr-xr-x 2 u g 64 Mar 3 09:00 a\n-rw-r--r-- 1 u g 1 Mar 3 09:00 c\r",
        "/", local(2026, 3, 10));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].id(), "/b");
    EXPECT_EQ(entries[1].id(), "/a");
    // A carriage return is part of the name: only line feeds end lines.
    EXPECT_EQ(entries[2].name, "c\r");
    EXPECT_TRUE(parseLongListing("", "/", local(2026, 3, 10)).empty());
}

// A large folder holds the folder's path and its few owners and modes once, not per entry;
// entries still compare and hash by their texts.
TEST_F(LongListingParser, EntriesOfOneListingShareTheirFolderAndRepeatedTexts) {
    const std::string folder = "/srv/a folder path longer than a short string";
    const auto entries = parseLongListing(
        "-rw-r--r-- 1 someone staff 1 Mar 3 09:00 a\n-rw-r--r-- 1 someone staff 2 Mar 3 09:00 b\n"
        "drwx------ 1 other wheel 64 Mar 3 09:00 c\n",
        folder, local(2026, 3, 10));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].id(), folder + "/b");
    // Equal c_str pointers show that the texts share one storage rather than being equal copies.
    EXPECT_EQ(entries[0].directoryPath.c_str(), entries[2].directoryPath.c_str());
    EXPECT_EQ(entries[0].owner.c_str(), entries[1].owner.c_str());
    EXPECT_EQ(entries[0].group.c_str(), entries[1].group.c_str());
    EXPECT_EQ(entries[0].permissions.c_str(), entries[1].permissions.c_str());
    EXPECT_EQ(entries[2].owner, "other");
    EXPECT_EQ(entries[2].permissions, "rwx------");

    // Equality and hashing go by the texts, so a copy given freshly built strings with the same
    // content still matches. Changing the group breaks the match, and an empty group reads back as
    // an empty string.
    auto copy = entries[0];
    copy.owner = std::string("someone");
    copy.directoryPath = std::string(folder);
    EXPECT_EQ(copy, entries[0]);
    EXPECT_EQ(std::hash<FileEntry>{}(copy), std::hash<FileEntry>{}(entries[0]));
    copy.group = std::string();
    EXPECT_NE(copy, entries[0]);
    EXPECT_TRUE(copy.group.empty());
    EXPECT_EQ(copy.group.str(), "");
}

TEST_F(LongListingParser, OldFilesKeepTheirTimeWhenTheListingGivesSeconds) {
    // GNU ls with --time-style=+%s: one field, the same for old and recent files.
    auto old = line("-rw-r--r-- 1 u g 5 1562243940 old.txt");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->name, "old.txt");
    // A lone number in the date position is read as Unix seconds and counts as a known time of
    // day.
    EXPECT_EQ(old->modified, Time(std::chrono::seconds(1562243940)));
    EXPECT_TRUE(old->modifiedTimeOfDayKnown);
    EXPECT_EQ(line("-rw-r--r-- 1 u g 5 -86400 before")->modified,
              Time(std::chrono::seconds(-86400)));
    // An eleven-digit value gives no time but keeps the entry, while digits mixed with a letter
    // drop the whole line.
    EXPECT_EQ(line("-rw-r--r-- 1 u g 5 99999999999 far")->modified, std::nullopt);
    EXPECT_EQ(line("-rw-r--r-- 1 u g 5 15622x3940 odd"), std::nullopt);

    // GNU ls with TIME_STYLE=+%Y%m%d%H%M%S%z: the time as the host's clock shows it, and
    // the host's offset from UTC.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> stamps = {
        {"20190704133900+0000", 1562247540},   {"20190704153900+0200", 1562247540},
        {"20190704083900-0500", 1562247540},   {"20190704190900+0530", 1562247540},
        {"19691231000000+0000", -86400},       {"20240229120000+0000", 1709208000},
        {"20230229120000+0000", std::nullopt}, {"20191304133900+0000", std::nullopt},
        {"20190704243900+0000", std::nullopt}, {"2019070413390x+0000", std::nullopt},
        {"99990704133900+0000", std::nullopt}, {"20190704133900*0000", std::nullopt}};
    // The stamp's local clock minus its offset gives UTC, so the first four stamps all name the
    // same instant. An impossible date (the 29th of February outside a leap year, month 13, hour
    // 24), a letter, year 9999 or a * in place of the sign must give no time, whether the whole
    // line is dropped or only its time.
    for (const auto& [stamp, seconds] : stamps) {
        const auto entry = line("-rw-r--r-- 1 u g 5 " + stamp + " stamped");
        if (!seconds) {
            EXPECT_TRUE(!entry || !entry->modified) << stamp;
            continue;
        }
        ASSERT_TRUE(entry) << stamp;
        EXPECT_EQ(entry->name, "stamped");
        EXPECT_EQ(entry->modified, Time(std::chrono::seconds(*seconds))) << stamp;
        EXPECT_TRUE(entry->modifiedTimeOfDayKnown);
    }

    // A plain listing names only the day of an old file; a recent one keeps its time.
    auto dayOnly = line("-rw-r--r-- 1 u g 5 Jul  4  2019 old.txt");
    ASSERT_TRUE(dayOnly);
    // The year form gives local midnight and marks the time of day unknown, while a recent hh:mm
    // entry marks it known.
    EXPECT_EQ(dayOnly->modified, local(2019, 7, 4));
    EXPECT_FALSE(dayOnly->modifiedTimeOfDayKnown);
    EXPECT_TRUE(line("-rw-r--r-- 1 u g 5 Mar  3 14:39 new.txt")->modifiedTimeOfDayKnown);
}

// A big folder's entries are those of its lines, one by one, in line order, however its
// text arrives: whole, or in pieces that break lines anywhere.
TEST_F(LongListingParser, BigListingGivesTheEntriesOfItsLinesInOrder) {
    // Six line shapes repeat with the index appended, and two of them give no entry: the total
    // line and the bare number from the empty shape. So 30011 lines give 5001 full rounds of four
    // entries plus three from the last five lines, 20007 entries in all. The last kept line is i =
    // 30008, a link whose target ends in that number.
    const std::vector<std::string> kinds = {"-rw-r--r-- 1 u g 5 20190704133900+0000 file\\ ",
                                            "drwxr-xr-x 2 root wheel 64 Mar  3 14:39 folder ",
                                            "lrwxrwxrwx 1 u g 7 1562243940 link -> target ",
                                            "total 123",
                                            "",
                                            "crw-rw---- 1 root tty 4, 1 Jul  4  2019 tty"};
    std::string text;
    std::vector<std::string> lines;
    for (int i = 0; i < 30011; ++i) {
        lines.push_back(kinds[static_cast<std::size_t>(i) % kinds.size()] + std::to_string(i));
        text += lines.back() + "\n";
    }
    const auto now = local(2026, 3, 10, 12);
    // Parsing the whole text must match parsing every line alone, including the escaped trailing
    // space and the mixed time forms.
    const auto entries = parseLongListing(text, "/srv", now);
    std::vector<FileEntry> expected;
    for (const auto& one : lines)
        if (auto entry = parseLongListingLine(one, "/srv", now)) expected.push_back(*entry);
    EXPECT_EQ(expected.size(), 20007u);
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(entries.back().linkTarget, "target 30008");

    ListingOutputReader reader(now, expected.size());
    // The reader's stream starts with the folder path between two NUL bytes, then the listing. The
    // 4093-byte pieces fall at arbitrary points inside lines, and every read must succeed before
    // finish() returns the same entries.
    const std::string output = std::string("\0/srv\0", 6) + text;
    for (std::size_t at = 0; at < output.size(); at += 4093)
        ASSERT_TRUE(reader.read(std::string_view(output).substr(at, 4093)));
    EXPECT_EQ(reader.finish().entries, expected);
}

TEST_F(LongListingParser, TimeOfDayBelongsToTheYearThatIsNotMoreThanTwoDaysAhead) {
    // With now at 2026-01-01 10:00, Jan 3 09:00 is 47 hours ahead and stays in 2026. Jan 3 10:00
    // is exactly 48 hours ahead and still does, while 11:00 goes back to 2025. Dec 31 23:00 would
    // be almost a year ahead, so it is 2025 too.
    const Time now = local(2026, 1, 1, 10);
    EXPECT_EQ(listingDate(1, 3, "09:00", now), local(2026, 1, 3, 9));
    EXPECT_EQ(listingDate(1, 3, "10:00", now), local(2026, 1, 3, 10));  // exactly two days
    EXPECT_EQ(listingDate(1, 3, "11:00", now), local(2025, 1, 3, 11));
    EXPECT_EQ(listingDate(12, 31, "23:00", now), local(2025, 12, 31, 23));
    EXPECT_EQ(listingDate(7, 4, "2019", now), local(2019, 7, 4));
    // Hour 24, a bare colon, a word, or month 13 gives no date.
    EXPECT_EQ(listingDate(7, 4, "24:00", now), std::nullopt);
    EXPECT_EQ(listingDate(7, 4, ":", now), std::nullopt);
    EXPECT_EQ(listingDate(7, 4, "year", now), std::nullopt);
    EXPECT_EQ(listingDate(13, 4, "2019", now), std::nullopt);
    // Summer time: the wall clock of the listing, not a fixed offset.
    EXPECT_EQ(listingDate(7, 4, "12:00", local(2026, 7, 10)), local(2026, 7, 4, 12));
}

}  // namespace
}  // namespace quorvel
