/*
 * Builds what the information panel shows for one entry as up to three sections: names and places,
 * then size, date and link count, then permissions. sections() assembles them, using fileSizeText
 * and dateText to format values and folderSizeRow to turn a folder's measured size into a row
 * whose style says whether it is still measuring, unknown, exact or only a lower bound. The facts
 * section is dropped when it has no rows. The permissions section always comes last, as a single
 * progress row until the permissions text is known.
 */
#include "core/files/FileInfoRows.h"

#include <unicode/datefmt.h>

#include <chrono>
#include <memory>

#include "base/Translation.h"
#include "core/util/ByteCountFormat.h"
#include "core/util/UserLocale.h"
#include "core/util/Utf8Text.h"
#include "core/util/VisibleCommandText.h"

namespace quorvel {

namespace {

using Style = FileInfoRow::Style;

FileInfoRow folderSizeRow(const std::optional<DirectorySize>& size) {
    // A folder with no measurement yet and one still being measured look the same to the user;
    // only a finished measurement gives a number.
    if (!size || size->isPending()) return {_("Size"), _("Calculating\u2026"), Style::progress, ""};
    if (size->state() == DirectorySize::State::unavailable)
        return {_("Size"), _("Unknown"), Style::secondary, ""};
    const auto total = FileInfoRows::fileSizeText(size->bytes());
    // A finished but incomplete measurement counts only what could be read, so it is shown as a
    // lower bound with a caption saying why.
    if (size->complete()) return {_("Size"), compose(_("%1 on disk"), {total}), Style::plain, ""};
    return {_("Size"), compose(_("At least %1 on disk"), {total}), Style::lowerBound,
            _("Some folders couldn\u2019t be read")};
}

}  // namespace

std::string FileInfoRows::fileSizeText(std::int64_t bytes) {
    // Below a kilobyte the short text already is the count of bytes.
    constexpr std::int64_t kSmallestScaled = 1000;
    // From -999 to 999 bytes the short text stands alone; from 1000 on, the exact count follows in
    // brackets, as in "18 kB (18,342 bytes)".
    if (bytes > -kSmallestScaled && bytes < kSmallestScaled) return ByteCountFormat::file(bytes);
    // Translators: %1 is the size in kB, MB …, %2 the exact count of bytes.
    return compose(ngettext("%1 (%2 byte)", "%1 (%2 bytes)", static_cast<unsigned long>(bytes)),
                   {ByteCountFormat::file(bytes), localNumber(bytes)});
}

std::string FileInfoRows::dateText(FileEntry::Time date, bool withTimeOfDay) {
    // Medium date style, with a short time of day only when the listing gave one, in the user's
    // time locale.
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, withTimeOfDay ? icu::DateFormat::kShort : icu::DateFormat::kNone,
        userLocale(LocaleCategory::time)));
    // When ICU cannot build a formatter the date row shows an empty value rather than failing.
    if (!format) return {};
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, so one second past the epoch becomes 1000.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    format->format(static_cast<UDate>(millis), text);
    std::string utf8;
    return text.toUTF8String(utf8);
}

std::vector<FileInfoSection> FileInfoRows::sections(
    const FileEntry& entry, const std::optional<DirectorySize>& folderSize) {
    FileInfoSection names;
    names.rows.push_back({_("Name"), visibleNameText(entry.name), Style::selectable, ""});
    names.rows.push_back({_("Type"), entry.kindDescription(), Style::plain, ""});
    // Only links carry a target, so only they get this row, placed between the type and the parent
    // folder.
    if (entry.linkTarget)
        names.rows.push_back(
            {_("Links to"), visibleNameText(entry.linkTarget->str()), Style::selectable, ""});
    names.rows.push_back(
        {_("Parent Folder"), visibleNameText(entry.directoryPath.str()), Style::selectable, ""});

    FileInfoSection facts;
    // A folder always gets a size row, even with no measurement, so it shows as calculating. A
    // file gets one only when its size is known.
    if (entry.kind.isDirectory())
        facts.rows.push_back(folderSizeRow(folderSize));
    else if (entry.size)
        facts.rows.push_back({_("Size"), fileSizeText(*entry.size), Style::plain, ""});
    if (entry.modified)
        facts.rows.push_back({_("Modified"),
                              dateText(*entry.modified, entry.modifiedTimeOfDayKnown), Style::plain,
                              ""});
    if (entry.linkCount)
        facts.rows.push_back({_("Links"), localNumber(*entry.linkCount), Style::plain, ""});

    FileInfoSection access;
    // Empty permissions means the details have not been read yet, so one unlabelled progress row
    // stands in for mode, owner and group, with no header.
    if (entry.permissions.empty()) {
        access.rows.push_back({"", _("Reading details\u2026"), Style::progress, ""});
    } else {
        access.header = _("Permissions");
        // For example "rwxr-xr-x  (755)", set in a monospaced font.
        access.rows.push_back({_("Mode"), entry.permissions + "  (" + entry.octalMode() + ")",
                               Style::monospaced, ""});
        access.rows.push_back({_("Owner"), entry.owner, Style::plain, ""});
        access.rows.push_back({_("Group"), entry.group, Style::plain, ""});
    }
    // Names always come first and access always last; facts sit between them only when there are
    // any.
    std::vector<FileInfoSection> result{names};
    if (!facts.rows.empty()) result.push_back(facts);
    result.push_back(access);
    return result;
}

}  // namespace quorvel
