#include "core/files/LongListingParser.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>

namespace quorvel {

namespace {

constexpr std::string_view kTypeCharacters = "-dlbcsp";
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::int64_t kFutureToleranceSeconds = 172800;

using TimeZone = std::unique_ptr<GTimeZone, decltype(&g_time_zone_unref)>;

TimeZone localZone() { return TimeZone(g_time_zone_new_local(), g_time_zone_unref); }

// Reads blank-separated fields; only U+0020 separates.
class FieldReader {
  public:
    explicit FieldReader(std::string_view line) : rest_(line) {}

    std::optional<std::string_view> next() {
        const auto start = rest_.find_first_not_of(' ');
        if (start == std::string_view::npos) return std::nullopt;
        rest_.remove_prefix(start);
        const auto end = std::min(rest_.find(' '), rest_.size());
        const auto field = rest_.substr(0, end);
        rest_.remove_prefix(end);
        return field;
    }
    std::string_view rest() const { return rest_; }

  private:
    std::string_view rest_;
};

// An optional sign and at least one digit, nothing else, within 64 bits.
std::optional<std::int64_t> decimal(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int monthNumber(std::string_view field) {
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (kMonths[i] == field) return static_cast<int>(i) + 1;
    return 0;
}

// Length in characters of a UTF-8 text, and the byte offset after the tenth character.
std::size_t characterCount(std::string_view text, std::size_t& tenthEnd) {
    std::size_t count = 0;
    tenthEnd = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == 10) tenthEnd = i;
            ++count;
        }
    }
    if (count == 10) tenthEnd = text.size();
    return count;
}

std::optional<FileEntry::Time> localDate(GTimeZone* zone, int year, int month, int day, int hour,
                                         int minute) {
    if (year < 1 || year > 9999) return std::nullopt;
    GDateTime* date = g_date_time_new(zone, year, month, day, hour, minute, 0.0);
    if (!date) return std::nullopt;
    const auto seconds = g_date_time_to_unix(date);
    g_date_time_unref(date);
    return FileEntry::Time(std::chrono::seconds(seconds));
}

int yearOf(GTimeZone* zone, FileEntry::Time now) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    GDateTime* utc = g_date_time_new_from_unix_utc(seconds);
    if (!utc) return 1970;
    GDateTime* local = g_date_time_to_timezone(utc, zone);
    const int year = local ? g_date_time_get_year(local) : 1970;
    if (local) g_date_time_unref(local);
    g_date_time_unref(utc);
    return year;
}

std::optional<FileEntry::Time> dateIn(GTimeZone* zone, int month, int day,
                                      std::string_view timeOrYear, FileEntry::Time now,
                                      std::optional<int> nowYear) {
    const auto colon = timeOrYear.find(':');
    if (colon == std::string_view::npos) {
        const auto year = decimal(timeOrYear);
        if (!year || *year < 1 || *year > 9999) return std::nullopt;
        return localDate(zone, static_cast<int>(*year), month, day, 0, 0);
    }
    const auto hour = decimal(timeOrYear.substr(0, colon));
    const auto minute = decimal(timeOrYear.substr(colon + 1));
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;
    const int year = nowYear ? *nowYear : yearOf(zone, now);
    auto date =
        localDate(zone, year, month, day, static_cast<int>(*hour), static_cast<int>(*minute));
    if (date && *date - now > std::chrono::seconds(kFutureToleranceSeconds))
        date = localDate(zone, year - 1, month, day, static_cast<int>(*hour),
                         static_cast<int>(*minute));
    return date;
}

// Undoes ls's escape quoting (C escapes, octal bytes, "\ " for a blank), so a name keeps
// its raw bytes. An unknown escape stands for its character.
std::string unescaped(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char escape = text[++i];
        if (escape >= '0' && escape <= '7') {
            unsigned value = 0;
            const std::size_t end = std::min(i + 3, text.size());
            for (; i < end && text[i] >= '0' && text[i] <= '7'; ++i)
                value = value * 8 + static_cast<unsigned>(text[i] - '0');
            --i;
            out += static_cast<char>(value & 0xFF);
            continue;
        }
        switch (escape) {
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            default:
                out += escape;
        }
    }
    return out;
}

// The first " -> " whose blank is not escaped: escaped names can hold the text itself.
std::size_t linkArrow(std::string_view name) {
    if (name.find('\\') == std::string_view::npos) return name.find(" -> ");
    for (std::size_t i = 0; i + 4 <= name.size(); ++i) {
        if (name[i] == '\\')
            ++i;
        else if (name.substr(i, 4) == " -> ")
            return i;
    }
    return std::string_view::npos;
}

// A time written as year, month, day, hour, minute and second, then the offset from UTC
// ("20190704133900+0200"): its moment, or nothing when the text is not one.
std::optional<std::int64_t> stampSeconds(std::string_view field) {
    constexpr std::size_t kOffset = 5;   // sign, hours, minutes
    constexpr std::size_t kFields = 10;  // month, day, hour, minute, second
    if (field.size() < kOffset + kFields + 1) return std::nullopt;
    const auto offsetText = field.substr(field.size() - kOffset);
    if (offsetText[0] != '+' && offsetText[0] != '-') return std::nullopt;
    const auto digits = [](std::string_view text) -> std::optional<int> {
        int value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        return value;
    };
    const auto rest = field.substr(0, field.size() - kOffset);
    const auto year = decimal(rest.substr(0, rest.size() - kFields));
    const auto fields = rest.substr(rest.size() - kFields);
    const auto month = digits(fields.substr(0, 2)), day = digits(fields.substr(2, 2));
    const auto hour = digits(fields.substr(4, 2)), minute = digits(fields.substr(6, 2));
    const auto second = digits(fields.substr(8, 2));
    const auto offsetHours = digits(offsetText.substr(1, 2));
    const auto offsetMinutes = digits(offsetText.substr(3, 2));
    if (!year || !month || !day || !hour || !minute || !second || !offsetHours || !offsetMinutes)
        return std::nullopt;
    if (*year < -30000 || *year > 30000 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) return std::nullopt;
    const std::int64_t offset = (*offsetHours * 60 + *offsetMinutes) * 60;
    return std::chrono::sys_days(date).time_since_epoch().count() * 86400 + *hour * 3600 +
           *minute * 60 + *second - (offsetText[0] == '+' ? offset : -offset);
}

// A name as ls -q shows it in the C locale: each byte it can't show is a "?".
std::string shownForm(std::string_view name) {
    std::string shown(name);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f) c = '?';
    }
    return shown;
}

// The exact names of the lines a listing that shows its names can't name by itself, taken in
// the order ls lists them: by their bytes, as ls sorts in the C locale.
class ExactNames {
  public:
    struct Found {
        std::string name;
        std::optional<std::string> linkTarget;
    };

    explicit ExactNames(std::vector<std::string> names) : names_(std::move(names)) {
        std::sort(names_.begin(), names_.end());
    }

    // The name of the next such line, whose text after the date is shown: the name, and for
    // a link " -> " and its target as shown. A name that went between the shell's look and
    // ls's is passed over; a line that came meanwhile gets none.
    std::optional<Found> take(std::string_view shown, bool link) {
        const auto last = std::min(names_.size(), next_ + kLookAhead);
        for (auto i = next_; i < last; ++i) {
            const auto form = shownForm(names_[i]);
            std::optional<std::string> target;
            if (link && shown.size() > form.size() + 4 && shown.starts_with(form) &&
                shown.substr(form.size(), 4) == " -> ")
                target = std::string(shown.substr(form.size() + 4));
            else if (shown != form)
                continue;
            next_ = i + 1;
            return Found{std::move(names_[i]), std::move(target)};
        }
        return std::nullopt;
    }

  private:
    static constexpr std::size_t kLookAhead = 64;
    std::vector<std::string> names_;
    std::size_t next_ = 0;
};

struct ParseContext {
    GTimeZone* zone;
    FileEntry::Time now;
    int nowYear;
    SharedText directoryPath;
    // A folder's entries mostly repeat a few owners, groups and modes: each is kept once.
    SharedTextPool texts;
    // Present where ls shows its names (ListedNames::shown).
    std::optional<ExactNames> exactNames;
};

// The name (and a link's target) of a line whose ls shows its names: as shown where nothing
// in it could hide another name, else the exact name that fits it.
void nameAsShown(FileEntry& entry, std::string_view shown, ExactNames& exact) {
    const bool link = entry.kind.isSymlink();
    if (!link && shown.find('?') == std::string_view::npos &&
        shown.find(" -> ") == std::string_view::npos) {
        entry.name = std::string(shown);
        return;
    }
    if (auto found = exact.take(shown, link)) {
        entry.name = std::move(found->name);
        if (found->linkTarget) entry.linkTarget = SharedText(*found->linkTarget);
        return;
    }
    entry.nameUncertain = true;
    const auto arrow = link ? shown.find(" -> ") : std::string_view::npos;
    entry.name = std::string(shown.substr(0, arrow));
    if (arrow != std::string_view::npos) entry.linkTarget = SharedText(shown.substr(arrow + 4));
}

std::optional<FileEntry> parseLine(std::string_view line, ParseContext& context) {
    FieldReader fields(line);
    const auto mode = fields.next();
    if (!mode || kTypeCharacters.find(mode->front()) == std::string_view::npos) return std::nullopt;
    std::size_t tenthEnd = 0;
    if (characterCount(*mode, tenthEnd) < 10) return std::nullopt;
    const char type = mode->front();

    FileEntry entry;
    const auto links = fields.next();
    if (!links) return std::nullopt;
    entry.linkCount = decimal(*links);
    const auto owner = fields.next();
    const auto group = owner ? fields.next() : std::nullopt;
    const auto size = group ? fields.next() : std::nullopt;
    if (!size) return std::nullopt;
    if (size->back() == ',') {
        if (!fields.next()) return std::nullopt;  // the device's minor number
    } else {
        entry.size = decimal(*size);
    }
    const auto monthField = fields.next();
    if (!monthField) return std::nullopt;
    const int month = monthNumber(*monthField);
    // Without a month name the field is the whole time: written out with its offset from
    // UTC (TIME_STYLE=+%Y%m%d%H%M%S%z), or in seconds (--time-style=+%s).
    std::int64_t epochSeconds = 0;
    const bool inSeconds = month == 0;
    if (inSeconds) {
        auto seconds = stampSeconds(*monthField);
        if (!seconds) seconds = decimal(*monthField);
        if (!seconds) return std::nullopt;
        epochSeconds = *seconds;
    }
    std::optional<std::int64_t> day;
    std::optional<std::string_view> timeOrYear;
    if (month != 0) {
        const auto dayField = fields.next();
        day = dayField ? decimal(*dayField) : std::nullopt;
        if (!day) return std::nullopt;
        timeOrYear = fields.next();
        if (!timeOrYear) return std::nullopt;
    }

    std::string_view name = fields.rest();
    if (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    switch (type) {
        case 'd':
            entry.kind = FileEntry::Kind::Case::directory;
            break;
        case 'l':
            entry.kind = FileEntry::Kind::Case::symlink;
            break;
        case '-':
            entry.kind = FileEntry::Kind::Case::regular;
            break;
        default:
            entry.kind = FileEntry::Kind::other(type);
    }
    if (context.exactNames) {
        nameAsShown(entry, name, *context.exactNames);
    } else {
        if (entry.kind.isSymlink()) {
            const auto arrow = linkArrow(name);
            if (arrow != std::string_view::npos) {
                entry.linkTarget = unescaped(name.substr(arrow + 4));
                name = name.substr(0, arrow);
            }
        }
        entry.name = unescaped(name);
    }
    if (entry.name == "." || entry.name == ".." || entry.name.empty()) return std::nullopt;
    // A day beyond int is no day of any month; the calendar refuses it like day 40.
    if (inSeconds) {
        // Within the clock's range (years 1678 to 2262); a time beyond it stays unknown.
        constexpr std::int64_t kClockLimitSeconds = 9'000'000'000;
        if (epochSeconds > -kClockLimitSeconds && epochSeconds < kClockLimitSeconds)
            entry.modified = FileEntry::Time(std::chrono::seconds(epochSeconds));
    } else if (*day >= 1 && *day <= 31) {
        entry.modified = dateIn(context.zone, month, static_cast<int>(*day), *timeOrYear,
                                context.now, context.nowYear);
        entry.modifiedTimeOfDayKnown = timeOrYear->find(':') != std::string_view::npos;
    }
    entry.directoryPath = context.directoryPath;
    // Only a line read whole adds to the pool: a host's endless garbage must not grow it.
    entry.permissions = context.texts.intern(mode->substr(1, tenthEnd - 1));
    entry.owner = context.texts.intern(*owner);
    entry.group = context.texts.intern(*group);
    return entry;
}

}  // namespace

std::string longListingCommand(std::string_view options, std::string_view operands) {
    // GNU ls takes its time style from the environment, where any other ls ignores it: one
    // ls run whatever the host has, and the time is read as written, without the host
    // working out seconds (a time-zone look-up per file).
    std::string command = "LC_ALL=C QUOTING_STYLE=escape TIME_STYLE=+%Y%m%d%H%M%S%z ls ";
    command.append(options);
    if (!operands.empty()) command.append(" ").append(operands);
    return command;
}

std::string folderListingCommand() {
    // The probe costs GNU hosts one short ls. Elsewhere the shell's own glob gives the exact
    // names, in the C locale as ls runs; its printf ends each with a NUL, which no name holds.
    return "{ export LC_ALL=C; if ls --quoting-style=escape -d / >/dev/null 2>&1; then " +
           longListingCommand("-lA", "") + "; else echo '" + std::string(kShownNamesLine) +
           "'; for f in .[!.]* ..?* *; do { [ -e \"$f\" ] || [ -h \"$f\" ]; } || continue; "
           "[ -h \"$f\" ] || case $f in *[![:print:]]* | *'?'* | *' -> '*) ;; *) continue ;; "
           "esac; printf '%s\\0' \"$f\"; done; printf '" +
           std::string(kShownNamesEnd) +
           "\\0'; if ls -dq / >/dev/null 2>&1; then ls -lAq; else ls -lA; fi; fi; }";
}

std::vector<FileEntry> parseLongListing(std::string_view output, const std::string& directoryPath,
                                        FileEntry::Time now) {
    LongListingReader reader(directoryPath, now);
    std::vector<FileEntry> entries;
    while (!output.empty()) {
        const auto end = std::min(output.find('\n'), output.size());
        if (auto entry = reader.read(output.substr(0, end))) entries.push_back(std::move(*entry));
        output.remove_prefix(std::min(end + 1, output.size()));
    }
    return entries;
}

struct LongListingReader::Context {
    TimeZone zone;
    ParseContext parse;
};

LongListingReader::LongListingReader(const std::string& directoryPath, FileEntry::Time now) {
    auto zone = localZone();
    GTimeZone* raw = zone.get();
    context_ = std::make_unique<Context>(
        Context{std::move(zone), {raw, now, yearOf(raw, now), SharedText(directoryPath), {}, {}}});
}

LongListingReader::~LongListingReader() = default;
LongListingReader::LongListingReader(LongListingReader&&) noexcept = default;
LongListingReader& LongListingReader::operator=(LongListingReader&&) noexcept = default;

std::optional<FileEntry> LongListingReader::read(std::string_view line) {
    return parseLine(line, context_->parse);
}

void LongListingReader::expectShownNames(std::vector<std::string> exact) {
    context_->parse.exactNames.emplace(std::move(exact));
}

std::optional<FileEntry> parseLongListingLine(std::string_view line,
                                              const std::string& directoryPath,
                                              FileEntry::Time now) {
    return LongListingReader(directoryPath, now).read(line);
}

std::optional<FileEntry::Time> listingDate(int month, int day, std::string_view timeOrYear,
                                           FileEntry::Time now) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const auto zone = localZone();
    return dateIn(zone.get(), month, day, timeOrYear, now, std::nullopt);
}

}  // namespace quorvel
