/*
 * Checks FileInfoRows, which turns a FileEntry and an optional folder measurement into labelled
 * sections of rows. It also checks the date and size texts used there and in the listing. The
 * helpers flatten sections to labels or pick one row by label, so order and single values can be
 * checked apart. The fixture clears LC_ALL, LC_TIME and LC_NUMERIC and sets LANG to US English,
 * because expected numbers and dates depend on them. Some tests then set TZ or the locale
 * variables themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/FileInfoRows.h"
#include "core/files/ListedDate.h"
#include "support/ScopedEnvironment.h"

namespace quorvel {
namespace {

using Style = FileInfoRow::Style;
using Kind = FileEntry::Kind;

// Gives the labels in display order, section after section, so a moved row or section changes the
// list.
std::vector<std::string> labels(const std::vector<FileInfoSection>& sections) {
    std::vector<std::string> found;
    for (const auto& section : sections)
        for (const auto& row : section.rows) found.push_back(row.label);
    return found;
}

// Returns the first row with that label. A missing label records a failure and returns a default
// row, so the comparison that follows fails too instead of crashing.
FileInfoRow row(const std::vector<FileInfoSection>& sections, const std::string& label) {
    for (const auto& section : sections)
        for (const auto& found : section.rows)
            if (found.label == label) return found;
    ADD_FAILURE() << "no row " << label;
    return {};
}

class FileInfoRowsTest : public ::testing::Test {
  protected:
    FileInfoRowsTest() {
        for (const char* variable : {"LC_ALL", "LC_TIME", "LC_NUMERIC"})
            environment.unset(variable);
        environment.set("LANG", "en_US.UTF-8");
    }
    test::ScopedEnvironment environment;
};

TEST_F(FileInfoRowsTest, ASearchHitWaitsForItsDetails) {
    FileEntry hit;
    hit.directoryPath = "/etc";
    hit.name = "hosts";
    // With only folder and name set, as for a search hit, the panel gives Name, Type and Parent
    // Folder. A last section follows whose single unlabelled row is a progress line.
    const auto sections = FileInfoRows::sections(hit, std::nullopt);
    EXPECT_EQ(labels(sections), (std::vector<std::string>{"Name", "Type", "Parent Folder", ""}));
    EXPECT_EQ(sections.back().rows[0],
              (FileInfoRow{"", "Reading details\u2026", Style::progress, ""}));
}

TEST_F(FileInfoRowsTest, AListedFileShowsEveryRow) {
    FileEntry link;
    link.directoryPath = "/usr";
    link.name = "bin";
    link.kind = Kind::Case::symlink;
    link.linkTarget = "usr/bin";
    link.size = 18342;
    link.linkCount = 1234;
    link.modified = FileEntry::Time(std::chrono::seconds(1700000000));
    link.permissions = "rwxr-xr-x";
    link.owner = "root";
    link.group = "wheel";
    // For a symbolic link a Links to row comes after Type. The size is written short and then
    // exact, grouped by the locale: 18342 gives 18.3 kB (18,342 bytes). Mode puts two spaces
    // before the octal form in parentheses.
    const auto sections = FileInfoRows::sections(link, std::nullopt);
    EXPECT_EQ(labels(sections),
              (std::vector<std::string>{"Name", "Type", "Links to", "Parent Folder", "Size",
                                        "Modified", "Links", "Mode", "Owner", "Group"}));
    EXPECT_EQ(row(sections, "Size").value, "18.3 kB (18,342 bytes)");
    EXPECT_EQ(row(sections, "Links").value, "1,234");
    EXPECT_EQ(row(sections, "Mode").value, "rwxr-xr-x  (755)");
    EXPECT_EQ(row(sections, "Type").value, "Symbolic link");
    EXPECT_EQ(sections.back().header, "Permissions");
    EXPECT_FALSE(row(sections, "Modified").value.empty());

    // With the size reset, the Size row is dropped for a device. Modified then moves up to fifth
    // place.
    FileEntry device = link;
    device.kind = Kind::other('c');
    device.size.reset();
    EXPECT_EQ(labels(FileInfoRows::sections(device, std::nullopt))[4], "Modified");
}

TEST_F(FileInfoRowsTest, ADayWithoutItsTimeShowsTheDateAlone) {
    environment.set("TZ", "UTC0");
    FileEntry old;
    old.directoryPath = "/srv";
    old.name = "old.txt";
    old.modified = FileEntry::Time(std::chrono::seconds(1562198400));  // 2019-07-04 00:00 UTC
    // With the time of day known, midnight UTC shows as 12:00 on this locale's 12-hour clock. Once
    // it is marked unknown, the text keeps the year but has no colon.
    const auto withTime = row(FileInfoRows::sections(old, std::nullopt), "Modified").value;
    EXPECT_NE(withTime.find("12:00"), std::string::npos) << withTime;
    old.modifiedTimeOfDayKnown = false;
    const auto dayOnly = row(FileInfoRows::sections(old, std::nullopt), "Modified").value;
    EXPECT_NE(dayOnly.find("2019"), std::string::npos) << dayOnly;
    EXPECT_EQ(dayOnly.find(':'), std::string::npos) << dayOnly;
}

TEST_F(FileInfoRowsTest, NamesShowInvisibleCharactersAsStandIns) {
    FileEntry link;
    link.directoryPath = "/srv/a\nb";
    link.name = "rtl\u202Eabc.txt";
    link.kind = Kind::Case::symlink;
    link.linkTarget = "x\u200By";
    // Invisible format characters, such as the right-to-left override in the name, are written as
    // their code point between angle brackets. That way they cannot reorder what is shown. The
    // folder's line break does not reach the Parent Folder value as a raw newline.
    const auto sections = FileInfoRows::sections(link, std::nullopt);
    EXPECT_EQ(row(sections, "Name").value, "rtl\u27E8U+202E\u27E9abc.txt");
    EXPECT_EQ(row(sections, "Links to").value, "x\u27E8U+200B\u27E9y");
    EXPECT_EQ(row(sections, "Parent Folder").value.find('\n'), std::string::npos);
}

TEST_F(FileInfoRowsTest, AFolderShowsItsMeasurement) {
    FileEntry folder;
    folder.directoryPath = "/";
    folder.name = "srv";
    folder.kind = Kind::Case::directory;
    folder.size = 4096;  // the listing's own size never shows for a folder
    folder.permissions = "rwxr-xr-x";
    // Each case pairs a measurement with the whole expected row. No measurement and pending both
    // show progress, and unavailable shows Unknown in the secondary style. A measurement that
    // could not read every folder is a lower bound, with its note in the last field.
    const std::vector<std::pair<std::optional<DirectorySize>, FileInfoRow>> cases = {
        {std::nullopt, {"Size", "Calculating\u2026", Style::progress, ""}},
        {DirectorySize::pending(), {"Size", "Calculating\u2026", Style::progress, ""}},
        {DirectorySize::unavailable(), {"Size", "Unknown", Style::secondary, ""}},
        {DirectorySize::measured(2000, true),
         {"Size", "2.0 kB (2,000 bytes) on disk", Style::plain, ""}},
        {DirectorySize::measured(2000, false),
         {"Size", "At least 2.0 kB (2,000 bytes) on disk", Style::lowerBound,
          "Some folders couldn\u2019t be read"}},
    };
    for (const auto& [size, expected] : cases)
        EXPECT_EQ(row(FileInfoRows::sections(folder, size), "Size"), expected);
}

// Below a kilobyte the short text already is the count; it is not said twice.
TEST_F(FileInfoRowsTest, SmallSizesAreNotSaidTwice) {
    // The cut is at 1000: below it only the count is written, with byte for exactly one. From 1000
    // on, the short decimal form comes first and the exact count follows.
    EXPECT_EQ(FileInfoRows::fileSizeText(804), "804 bytes");
    EXPECT_EQ(FileInfoRows::fileSizeText(1), "1 byte");
    EXPECT_EQ(FileInfoRows::fileSizeText(0), "0 bytes");
    EXPECT_EQ(FileInfoRows::fileSizeText(1000), "1.0 kB (1,000 bytes)");
}

// The list's date is short and in the user's locale: today's entries show their time, any
// other its date; a day listed without its time shows the date even when it is today.
TEST_F(FileInfoRowsTest, TheListShowsAShortDateInTheLocale) {
    environment.set("TZ", "UTC0");
    const FileEntry::Time noon(std::chrono::seconds(1562241600));  // 2019-07-04 12:00 UTC
    // evening is nine hours after noon and still on the same UTC day, so it keeps the time form.
    // nextDay falls on another day, which switches the text to the date.
    const auto evening = noon + std::chrono::hours(9);
    const auto nextDay = noon + std::chrono::hours(24);
    struct Case {
        const char* locale;
        FileEntry::Time now;
        bool timeKnown;
        const char* shown;
    };
    for (const auto& c : {Case{"en_US.UTF-8", evening, true, "12:00\u202fPM"},
                          Case{"en_US.UTF-8", nextDay, true, "7/4/19"},
                          Case{"en_US.UTF-8", evening, false, "7/4/19"},
                          Case{"de_DE.UTF-8", evening, true, "12:00"},
                          Case{"de_DE.UTF-8", nextDay, true, "04.07.19"}}) {
        environment.set("LANG", c.locale);
        auto shown = listedDateText(noon, c.timeKnown, c.now);
        // Older ICU writes an ordinary space before AM and PM.
        if (auto at = shown.find(' '); at != std::string::npos) shown.replace(at, 1, "\u202f");
        EXPECT_EQ(shown, c.shown) << c.locale;
    }
    // A table keeps one format for all its rows: a date of another day between two of
    // today's does not change how the next is written.
    environment.set("LANG", "de_DE.UTF-8");
    ListedDateFormat kept;
    // kept is built after LANG is set to German, and its texts follow that locale.
    EXPECT_EQ(kept.text(noon, true, evening), "12:00");
    EXPECT_EQ(kept.text(noon, true, nextDay), "04.07.19");
    EXPECT_EQ(kept.text(noon, false, evening), "04.07.19");
    EXPECT_EQ(kept.text(noon, true, evening), "12:00");
}

// GNOME's Formats setting sets LC_TIME and LC_NUMERIC apart from the language: dates follow
// the one, numbers the other, and LC_ALL overrides both, as in the C library.
TEST_F(FileInfoRowsTest, DatesAndNumbersFollowTheirOwnLocaleSettings) {
    environment.set("TZ", "UTC0");
    const FileEntry::Time noon(std::chrono::seconds(1562241600));  // 2019-07-04 12:00 UTC
    const auto nextDay = noon + std::chrono::hours(24);
    struct Case {
        const char* time;
        const char* numeric;
        const char* all;
        const char* date;
        const char* size;
    };
    // An empty value leaves its variable without effect. So the first case changes only dates, and
    // the second changes only the decimal and grouping marks of the size. The third shows LC_ALL
    // overriding both.
    for (const auto& c :
         {Case{"de_DE.UTF-8", "", "", "04.07.19", "2.5 kB (2,500 bytes)"},
          Case{"", "de_DE.UTF-8", "", "7/4/19", "2,5 kB (2.500 bytes)"},
          Case{"de_DE.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", "7/4/19", "2.5 kB (2,500 bytes)"}}) {
        environment.set("LC_TIME", c.time);
        environment.set("LC_NUMERIC", c.numeric);
        environment.set("LC_ALL", c.all);
        EXPECT_EQ(listedDateText(noon, true, nextDay), c.date) << c.time << c.all;
        EXPECT_EQ(FileInfoRows::fileSizeText(2500), c.size) << c.numeric << c.all;
    }
    environment.set("LC_ALL", "");
    environment.set("LC_TIME", "de_DE.UTF-8");
    // With the time unknown, dateText gives the full date with a four-digit year, unlike the
    // list's two-digit short form.
    EXPECT_EQ(FileInfoRows::dateText(noon, false), "04.07.2019");
}

}  // namespace
}  // namespace quorvel
