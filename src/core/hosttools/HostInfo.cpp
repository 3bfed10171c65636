/*
 * Turns the text printed by the host status script into a HostInfo. sections() splits the output
 * at lines of the form ===NAME=== into named lists of string_views that point into the output.
 * parse reads the PLATFORM section to choose the Darwin or the Linux readers for memory, CPU and
 * network, and reads OS, UPDATES, UPTIME, DISK and NOTE the same way for both. Numbers go through
 * strict parsers that take a whole field or nothing, and byte counts are multiplied with overflow
 * checks, so unexpected text leaves a field absent rather than wrong.
 */
#include "core/hosttools/HostInfo.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

#include "base/TrimmedText.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

using Lines = HostInfo::Lines;

// Runs of blanks count as one separator.
std::vector<std::string_view> splitAtBlanks(std::string_view line) {
    // Only spaces separate fields, so tabs stay inside them. "  a  b" gives {"a", "b"}; an empty
    // or all-space line gives no fields.
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        start = line.find_first_not_of(' ', start);
        if (start == std::string_view::npos) break;
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(start, end - start));
        start = end;
    }
    return fields;
}

// Returns the first non-empty piece: "fd00::1%en0" with '%' gives "fd00::1", and "//x" with '/'
// gives "x". The condition start <= size lets a last piece be read, and empty text gives nullopt.
std::optional<std::string_view> firstPiece(std::string_view text, char separator) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) return text.substr(start, end - start);
        start = end + 1;
    }
    return std::nullopt;
}

// Accepts one optional sign followed by digits only, so "", "+", " 3" and "1.5" are rejected.
// from_chars does not take a leading '+', which is why the sign is stripped and only '-' is put
// back.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Parsed with its sign so that the lowest value still fits.
    std::string digits;
    digits.reserve(text.size() + 1);
    if (negative) digits.push_back('-');
    digits.append(text);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A value out of range, such as "9223372036854775808", reports an error here and gives
    // nullopt.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// A finite number in the C locale, the whole text and nothing else.
std::optional<double> decimalNumber(std::string_view text) {
    // The character check turns away "inf", "nan", hex digits and blanks, which strtod would
    // otherwise accept.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
        return std::nullopt;
    // Created once on first use, so '.' is always the decimal point whatever locale the process
    // runs in.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::string copy(text);
    char* end = nullptr;
    double value = strtod_l(copy.c_str(), &end, cLocale);
    // A partial parse such as "1.2.3" stops at the second dot and is rejected. "1e999" overflows
    // to infinity and is rejected too.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Gives nullopt when the product does not fit in 64 bits.
std::optional<std::int64_t> times(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

double clampedPercent(double value) { return std::clamp(value, 0.0, 100.0); }

// A line of blanks counts as non-empty.
std::optional<std::string_view> firstNonEmpty(const Lines& lines) {
    for (auto line : lines)
        if (!line.empty()) return line;
    return std::nullopt;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The last run of digits: back over what is not a digit, then over the digits.
std::string_view lastNumber(std::string_view line) {
    // "page size of 16384 bytes)" gives "16384". A line with no digits gives an empty view, which
    // decimalInteger rejects.
    std::size_t end = line.size();
    while (end > 0 && !isDigit(line[end - 1])) --end;
    std::size_t begin = end;
    while (begin > 0 && isDigit(line[begin - 1])) --begin;
    return line.substr(begin, end - begin);
}

// "===OS===", "Ubuntu", "===UPTIME===", "12.5" gives OS {"Ubuntu"} and UPTIME {"12.5"}. Lines
// before the first header belong to no section.
std::map<std::string, Lines, std::less<>> sections(std::string_view output) {
    std::map<std::string, Lines, std::less<>> found;
    Lines* current = nullptr;
    std::size_t start = 0;
    while (true) {
        std::size_t end = output.find('\n', start);
        std::string_view line = output.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // At least seven bytes around both "===" means a name of at least one character.
        if (line.size() >= 7 && startsWith(line, "===") && line.substr(line.size() - 3) == "===") {
            current = &found[std::string(line.substr(3, line.size() - 6))];
            // A header that appears twice keeps only the lines after its last appearance.
            current->clear();
        } else if (current) {
            current->push_back(line);
        }
        // A trailing newline adds an empty last line to the current section, which the readers
        // skip or ignore.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return found;
}

HostInfo::UpdateCheck readUpdates(const Lines* lines) {
    // A missing section means no check was made. A section whose lines are all empty becomes "?",
    // fails to parse and reads as unknown. "12" reads as a count of 12.
    if (!lines) return HostInfo::UpdateCheck::notChecked();
    auto line = firstNonEmpty(*lines);
    std::string_view text = line ? trimmedText(*line, Utf8Text::isBlank) : std::string_view("?");
    if (auto count = decimalInteger(text)) return HostInfo::UpdateCheck::counted(*count);
    return HostInfo::UpdateCheck::unknown();
}

void readDisk(const Lines& lines, HostInfo& info) {
    auto line = firstNonEmpty(lines);
    if (!line) return;
    auto fields = splitAtBlanks(*line);
    // Uses the second field as the total and the fourth as the free count, both in 1024-byte
    // blocks: "x 1000 400 600" gives 1024000 and 614400 bytes. Both fields are set, or neither is.
    if (fields.size() < 4) return;
    auto totalBlocks = decimalInteger(fields[1]);
    auto freeBlocks = decimalInteger(fields[3]);
    if (!totalBlocks || !freeBlocks) return;
    auto total = times(*totalBlocks, 1024);
    auto available = times(*freeBlocks, 1024);
    if (!total || !available) return;
    info.diskTotalBytes = total;
    info.diskFreeBytes = available;
}

}  // namespace

HostInfo HostInfo::parse(std::string_view output) {
    const auto found = sections(output);
    // Answers nullptr for a missing section, which readUpdates needs to tell missing apart from
    // empty. linesOf answers an empty list instead.
    auto section = [&](std::string_view name) -> const Lines* {
        auto it = found.find(name);
        return it == found.end() ? nullptr : &it->second;
    };
    // Static, so the reference that linesOf returns stays valid after the lambda returns.
    static const Lines kNone;
    auto linesOf = [&](std::string_view name) -> const Lines& {
        const Lines* lines = section(name);
        return lines ? *lines : kNone;
    };

    HostInfo info;
    const Lines& platform = linesOf("PLATFORM");
    // Only the first PLATFORM line decides. Any other text, or no section at all, selects the
    // Linux readers.
    const bool mac =
        !platform.empty() && trimmedText(platform.front(), Utf8Text::isBlank) == "Darwin";
    if (auto os = firstNonEmpty(linesOf("OS"))) info.osName = std::string(*os);
    info.updates = readUpdates(section("UPDATES"));
    if (auto uptime = firstNonEmpty(linesOf("UPTIME")))
        info.uptimeSeconds = decimalNumber(trimmedText(*uptime, Utf8Text::isBlank));
    readDisk(linesOf("DISK"), info);
    if (mac) {
        parseMacMemory(linesOf("MEM"), info);
        info.cpuBusyPercent = parseMacCPU(linesOf("CPU"));
        info.interfaces = parseMacInterfaces(linesOf("NET"));
    } else {
        parseLinuxMemory(linesOf("MEM"), info);
        info.cpuBusyPercent = parseLinuxCPU(linesOf("CPU"));
        info.interfaces = parseLinuxInterfaces(linesOf("NET"));
    }
    for (auto line : linesOf("NOTE"))
        if (trimmedText(line, Utf8Text::isBlank) == "no-proc") info.procMissing = true;
    return info;
}

// Reads lines such as "MemTotal: 8000 kB", where a later line overwrites an earlier one. MemTotal
// 8000 and MemAvailable 3000 give a total of 8192000 bytes and 5000 × 1024 = 5120000 used. Without
// MemTotal nothing is set; without MemAvailable only the total is set.
void HostInfo::parseLinuxMemory(const Lines& lines, HostInfo& info) {
    std::optional<std::int64_t> total;
    std::optional<std::int64_t> available;
    for (auto line : lines) {
        auto fields = splitAtBlanks(line);
        if (fields.size() < 2) continue;
        auto value = decimalInteger(fields[1]);
        if (!value) continue;
        if (fields[0] == "MemTotal:") total = value;
        if (fields[0] == "MemAvailable:") available = value;
    }
    if (!total) return;
    info.memoryTotalBytes = times(*total, 1024);
    if (!available) return;
    std::int64_t used = 0;
    if (!__builtin_sub_overflow(*total, *available, &used))
        info.memoryUsedBytes = times(used, 1024);
}

void HostInfo::parseMacMemory(const Lines& lines, HostInfo& info) {
    // 16384 is used unless a "page size of" line gives another size.
    std::int64_t pageSize = 16384;
    std::int64_t pages = 0;
    bool pagesFit = true;
    for (auto line : lines) {
        if (startsWith(line, "hw.memsize:")) {
            info.memoryTotalBytes = decimalInteger(lastNumber(line));
        } else if (contains(line, "page size of")) {
            if (auto size = decimalInteger(lastNumber(line))) pageSize = *size;
        } else if (startsWith(line, "Pages active:") || startsWith(line, "Pages wired down:") ||
                   startsWith(line, "Pages occupied by compressor:")) {
            // An unreadable count adds 0. An overflowing sum drops the used figure but keeps any
            // total read from hw.memsize.
            auto count = decimalInteger(lastNumber(line)).value_or(0);
            if (__builtin_add_overflow(pages, count, &pages)) pagesFit = false;
        }
    }
    // Active, wired and compressed pages count as used: 1000 + 500 + 250 pages × 16384 = 28672000
    // bytes.
    if (pagesFit && pages > 0) info.memoryUsedBytes = times(pages, pageSize);
}

// Reads two samples of the combined "cpu" line; per-core lines such as "cpu0" do not match. Totals
// 1000 then 1200 and idle 800 then 900 give (1 − 100/200) × 100 = 50%.
std::optional<double> HostInfo::parseLinuxCPU(const Lines& lines) {
    struct Sample {
        double idle = 0;
        double total = 0;
    };
    std::vector<Sample> samples;
    for (auto line : lines) {
        auto fields = splitAtBlanks(line);
        // At least four numbers after the label, because the idle time is the fourth of them.
        if (fields.size() < 5 || fields[0] != "cpu") continue;
        std::vector<double> values;
        for (std::size_t i = 1; i < fields.size(); ++i)
            if (auto value = decimalNumber(fields[i])) values.push_back(*value);
        if (values.size() < 4) continue;
        Sample sample;
        // Time spent waiting for I/O is idle time too.
        sample.idle = values[3] + (values.size() > 4 ? values[4] : 0.0);
        for (double value : values) sample.total += value;
        samples.push_back(sample);
    }
    // One sample, or three or more, give no figure.
    if (samples.size() != 2) return std::nullopt;
    const double totalDelta = samples[1].total - samples[0].total;
    // Written as !(x > 0) so that a zero, a negative or a NaN delta all give nullopt.
    if (!(totalDelta > 0)) return std::nullopt;
    const double idleDelta = samples[1].idle - samples[0].idle;
    return clampedPercent((1.0 - idleDelta / totalDelta) * 100.0);
}

// Reads the number just before "% idle" on the first line that mentions "CPU usage": "…, 84.5%
// idle" gives 100 − 84.5 = 15.5.
std::optional<double> HostInfo::parseMacCPU(const Lines& lines) {
    auto line = std::find_if(lines.begin(), lines.end(),
                             [](std::string_view l) { return contains(l, "CPU usage"); });
    if (line == lines.end()) return std::nullopt;
    std::size_t marker = line->find("% idle");
    if (marker == std::string_view::npos) return std::nullopt;
    std::size_t begin = marker;
    while (begin > 0 && (isDigit((*line)[begin - 1]) || (*line)[begin - 1] == '.')) --begin;
    auto idle = decimalNumber(line->substr(begin, marker - begin));
    if (!idle) return std::nullopt;
    return clampedPercent(100.0 - *idle);
}

std::vector<HostInfo::Interface> HostInfo::parseLinuxInterfaces(const Lines& lines) {
    std::vector<Interface> interfaces;
    for (auto line : lines) {
        auto fields = splitAtBlanks(line);
        if (fields.size() < 3 || fields[0] == "lo") continue;
        Interface interface {
            std::string(fields[0]), {}
        };
        for (std::size_t i = 2; i < fields.size(); ++i) {
            auto address = firstPiece(fields[i], '/');
            if (address && !startsWith(*address, "fe80"))
                interface.addresses.emplace_back(*address);
        }
        if (!interface.addresses.empty()) interfaces.push_back(std::move(interface));
    }
    return interfaces;
}

std::vector<HostInfo::Interface> HostInfo::parseMacInterfaces(const Lines& lines) {
    std::vector<Interface> interfaces;
    // The interface whose block is being read; no name before the first header.
    Interface pending;
    bool up = false;
    // Keeps only named, up, non-loopback interfaces that have addresses. pending is reset
    // afterwards because a moved-from object is left in an unspecified state.
    auto close = [&] {
        if (!pending.name.empty() && up && !pending.addresses.empty() && pending.name != "lo0")
            interfaces.push_back(std::move(pending));
        pending = {};
        up = false;
    };
    for (auto line : lines) {
        const bool detail = !line.empty() && (line.front() == ' ' || line.front() == '\t');
        // Any line that does not start with a blank and holds a colon opens a new block named by
        // the text before its first colon.
        if (!detail && contains(line, ":")) {
            close();
            pending.name = std::string(line.substr(0, line.find(':')));
            up = contains(line, "<UP") || contains(line, ",UP") || contains(line, "UP,");
            continue;
        }
        auto fields = splitAtBlanks(trimmedText(line, Utf8Text::isBlank));
        if (fields.size() < 2) continue;
        if (fields[0] == "inet") {
            pending.addresses.emplace_back(fields[1]);
        } else if (fields[0] == "inet6" && !startsWith(fields[1], "fe80")) {
            // Link-local inet6 addresses are skipped, and the zone after '%' is cut off.
            if (auto address = firstPiece(fields[1], '%')) pending.addresses.emplace_back(*address);
        }
    }
    // Ends the last block, which no later header closes.
    close();
    return interfaces;
}

}  // namespace quorvel
