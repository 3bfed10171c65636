#include "core/files/FileInfoRows.h"

#include <unicode/datefmt.h>
#include <unicode/numberformatter.h>

#include <chrono>
#include <memory>

#include "core/util/Utf8Text.h"
#include "core/util/ByteCountFormat.h"
#include "core/util/UserLocale.h"

namespace quorvel {

namespace {

using Style = FileInfoRow::Style;

std::string number(std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    std::string text;
    icu::number::NumberFormatter::withLocale(userLocale())
        .formatInt(value, status)
        .toString(status)
        .toUTF8String(text);
    return U_SUCCESS(status) ? text : std::to_string(value);
}

FileInfoRow folderSizeRow(const std::optional<DirectorySize>& size) {
    if (!size || size->isPending()) return {"Size", "Calculating\u2026", Style::progress, ""};
    if (size->state() == DirectorySize::State::unavailable)
        return {"Size", "Unknown", Style::secondary, ""};
    const auto total = FileInfoRows::fileSizeText(size->bytes()) + " on disk";
    if (size->complete()) return {"Size", total, Style::plain, ""};
    return {"Size", "At least " + total, Style::lowerBound, "Some folders couldn\u2019t be read"};
}

}  // namespace

std::string FileInfoRows::fileSizeText(std::int64_t bytes) {
    // Below a kilobyte the short text already is the count of bytes.
    constexpr std::int64_t kSmallestScaled = 1000;
    if (bytes > -kSmallestScaled && bytes < kSmallestScaled) return ByteCountFormat::file(bytes);
    return ByteCountFormat::file(bytes) + " (" + number(bytes) + " bytes)";
}

std::string FileInfoRows::dateText(FileEntry::Time date) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, userLocale()));
    if (!format) return {};
    icu::UnicodeString text;
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    format->format(static_cast<UDate>(millis), text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

std::vector<FileInfoSection> FileInfoRows::sections(
    const FileEntry& entry, const std::optional<DirectorySize>& folderSize) {
    FileInfoSection names;
    names.rows.push_back({"Name", Utf8Text::decodedLossily(entry.name), Style::selectable, ""});
    names.rows.push_back({"Kind", entry.kindDescription(), Style::plain, ""});
    if (entry.linkTarget)
        names.rows.push_back({"Links to", *entry.linkTarget, Style::selectable, ""});
    names.rows.push_back({"Where", entry.directoryPath, Style::selectable, ""});

    FileInfoSection facts;
    if (entry.kind.isDirectory())
        facts.rows.push_back(folderSizeRow(folderSize));
    else if (entry.size)
        facts.rows.push_back({"Size", fileSizeText(*entry.size), Style::plain, ""});
    if (entry.modified)
        facts.rows.push_back({"Modified", dateText(*entry.modified), Style::plain, ""});
    if (entry.linkCount)
        facts.rows.push_back({"Links", number(*entry.linkCount), Style::plain, ""});

    FileInfoSection access;
    if (entry.permissions.empty()) {
        access.rows.push_back({"", "Reading details\u2026", Style::progress, ""});
    } else {
        access.header = "Permissions";
        access.rows.push_back(
            {"Mode", entry.permissions + "  (" + entry.octalMode() + ")", Style::monospaced, ""});
        access.rows.push_back({"Owner", entry.owner, Style::plain, ""});
        access.rows.push_back({"Group", entry.group, Style::plain, ""});
    }
    std::vector<FileInfoSection> result{names};
    if (!facts.rows.empty()) result.push_back(facts);
    result.push_back(access);
    return result;
}

}  // namespace quorvel
