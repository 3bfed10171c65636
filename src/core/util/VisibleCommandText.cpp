#include "core/util/VisibleCommandText.h"

#include <glib.h>

#include <charconv>
#include <cstdio>
#include <optional>

#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

// Control Pictures: U+2400 + code for C0, U+2421 for DEL.
constexpr gunichar kControlPictures = 0x2400;
constexpr gunichar kDeletePicture = 0x2421;
constexpr std::string_view kOpen = "\u27e8";   // ⟨
constexpr std::string_view kClose = "\u27e9";  // ⟩
// ⟨U+0020 ×400⟩: a run of that many blanks.
constexpr std::string_view kBlankRun = "U+0020 \u00d7";
constexpr std::size_t kMostBlanks = 1 << 20;

bool isInvisibleFormat(gunichar c) { return isInvisibleFormatCharacter(c); }

bool isStandInCharacter(gunichar c) {
    return (c >= kControlPictures && c < kControlPictures + 0x20) || c == kDeletePicture ||
           c == 0x27e8;
}

// A narrow no-break space reads as a gap between letters, or as none; the name rules refuse
// it as a space, and it shows as what it is.
constexpr gunichar kNarrowNoBreakSpace = 0x202f;

// The characters shown as a code point between angle brackets.
bool isShownAsCode(gunichar c) {
    return isInvisibleFormat(c) || isStandInCharacter(c) || c == kNarrowNoBreakSpace;
}

std::string utf8(gunichar c) {
    char buffer[8];
    int length = g_unichar_to_utf8(c, buffer);
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string codeTag(const char* format, unsigned value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Merges text into a preceding plain piece, so two plain pieces are never adjacent.
void appendText(std::vector<VisiblePiece>& pieces, std::string_view text) {
    if (!pieces.empty() && !pieces.back().standIn)
        pieces.back().shown.append(text);
    else
        pieces.push_back({std::string(text), false});
}

// The stand-in at the start of text and its length, if a whole one is there.
std::optional<std::pair<std::string, std::size_t>> leadingStandIn(std::string_view text) {
    // A bracketed tag counts only when spelled exactly as visiblePieces writes it; anything else,
    // an unclosed ⟨ included, is left for the caller to copy byte by byte.
    if (text.starts_with(kOpen)) {
        auto close = text.find(kClose);
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view tag = text.substr(kOpen.size(), close - kOpen.size());
        const std::size_t length = close + kClose.size();
        unsigned value = 0;
        auto parse = [&](std::string_view digits, std::size_t width) {
            if (digits.empty() || (width && digits.size() != width)) return false;
            auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
            return error == std::errc() && end == digits.data() + digits.size();
        };
        if (tag.starts_with(kBlankRun)) {
            const auto digits = tag.substr(kBlankRun.size());
            std::size_t count = 0;
            auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), count);
            // Refuses leading zeros and counts outside 16 to 2^20: "⟨U+0020 ×20⟩" becomes 20
            // spaces, while "⟨U+0020 ×020⟩" and "⟨U+0020 ×5⟩" stay as typed.
            if (error == std::errc() && end == digits.data() + digits.size() &&
                count >= kBlankRunStandIn && count <= kMostBlanks && digits.front() != '0')
                return std::pair{std::string(count, ' '), length};
            return std::nullopt;
        }
        // A code tag turns back only for a character visiblePieces would itself code, and only in
        // its uppercase spelling of at least four digits: "⟨U+202E⟩" yields that character,
        // "⟨U+202e⟩" and "⟨U+0041⟩" do not.
        if (tag.starts_with("U+") && tag.size() >= 6 && parse(tag.substr(2), 0) &&
            isShownAsCode(value) && tag == codeTag("U+%04X", value))
            return std::pair{utf8(value), length};
        // Byte tags stand for invalid UTF-8, so only bytes from 0x80 upward, written as two
        // uppercase digits, turn back: "⟨xC3⟩" gives the byte 0xC3.
        if (tag.starts_with("x") && parse(tag.substr(1), 2) && value >= 0x80 &&
            tag == codeTag("x%02X", value))
            return std::pair{std::string(1, static_cast<char>(value)), length};
        return std::nullopt;
    }
    // Outside brackets, a Control Picture turns back into its control byte, U+2409 into tab and
    // U+2421 into DEL.
    gunichar c = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return std::nullopt;
    const auto length = static_cast<std::size_t>(g_utf8_next_char(text.data()) - text.data());
    if (c >= kControlPictures && c < kControlPictures + 0x20)
        return std::pair{std::string(1, static_cast<char>(c - kControlPictures)), length};
    if (c == kDeletePicture) return std::pair{std::string("\x7f"), length};
    return std::nullopt;
}

std::vector<VisiblePiece> visiblePieces(std::string_view command, bool keepLineBreaks,
                                        bool countBlankRuns) {
    std::vector<VisiblePiece> pieces;
    const char* p = command.data();
    const char* end = p + command.size();
    while (p < end) {
        // Runs shorter than kBlankRunStandIn stay plain: 15 spaces stay as they are, and 20 become
        // "⟨U+0020 ×20⟩".
        if (*p == ' ' && countBlankRuns) {
            const char* run = p;
            while (run < end && *run == ' ' && static_cast<std::size_t>(run - p) < kMostBlanks)
                ++run;
            const auto count = static_cast<std::size_t>(run - p);
            if (count >= kBlankRunStandIn)
                pieces.push_back({std::string(kOpen) + std::string(kBlankRun) +
                                      std::to_string(count) + std::string(kClose),
                                  true});
            else
                appendText(pieces, std::string_view(p, count));
            p = run;
            continue;
        }
        // A NUL byte is taken as code 0, one byte long, so it gets the Control Picture U+2400 like
        // the other C0 controls.
        gunichar c = *p == '\0' ? 0 : g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            pieces.push_back({codeTag("\u27e8x%02X\u27e9", static_cast<unsigned char>(*p)), true});
            ++p;
            continue;
        }
        const char* next = *p == '\0' ? p + 1 : g_utf8_next_char(p);
        // Tests run in order: a kept line feed stays plain, other C0 controls, tab included, and
        // DEL get Control Pictures, and C1 controls fall through to the U+ tag.
        if (c == '\n' && keepLineBreaks)
            appendText(pieces, std::string_view(p, static_cast<std::size_t>(next - p)));
        else if (c < 0x20)
            pieces.push_back({utf8(kControlPictures + c), true});
        else if (c == 0x7f)
            pieces.push_back({utf8(kDeletePicture), true});
        else if (isShownAsCode(c))
            pieces.push_back({codeTag("\u27e8U+%04X\u27e9", c), true});
        else
            appendText(pieces, std::string_view(p, static_cast<std::size_t>(next - p)));
        p = next;
    }
    return pieces;
}

std::string joined(const std::vector<VisiblePiece>& pieces) {
    std::string text;
    for (const auto& piece : pieces) text += piece.shown;
    return text;
}

}  // namespace

bool isInvisibleFormatCharacter(char32_t c) {
    // Every format character (soft hyphen, tags, invisible operators, bidirectional controls…),
    // and the marks, fillers and separators that draw nothing although they are not formats.
    if (c >= 0x80 && c <= 0x9f) return true;
    // G_UNICODE_FORMAT is Unicode's Cf category; the list below adds characters outside it that
    // also draw nothing.
    if (g_unichar_type(static_cast<gunichar>(c)) == G_UNICODE_FORMAT) return true;
    return c == 0x034f || c == 0x115f || c == 0x1160 || c == 0x17b4 || c == 0x17b5 ||
           (c >= 0x180b && c <= 0x180f) || c == 0x2028 || c == 0x2029 || c == 0x3164 ||
           c == 0xffa0 || (c >= 0xfe00 && c <= 0xfe0f) || (c >= 0xe0100 && c <= 0xe01ef) ||
           (c >= 0x1d173 && c <= 0x1d17a) || (c >= 0xe0000 && c <= 0xe007f);
}

std::string invisibleFormatStandIn(char32_t c) {
    return codeTag("\u27e8U+%04X\u27e9", static_cast<unsigned>(c));
}

std::vector<VisiblePiece> visibleCommandPieces(std::string_view command) {
    return visiblePieces(command, true, true);
}

std::string visibleCommandText(std::string_view command) {
    return joined(visibleCommandPieces(command));
}

std::string visibleContentsText(std::string_view contents) {
    return joined(visiblePieces(contents, true, false));
}

std::string visibleLineText(std::string_view text) {
    return joined(visiblePieces(text, false, false));
}

std::string isolatedLineText(std::string_view text) {
    return "\u2068" + visibleLineText(text) + "\u2069";
}

std::string visibleNameText(std::string_view bytes) {
    return visibleLineText(Utf8Text::decodedLossily(bytes));
}

std::string commandFromStandIns(std::string_view standIns) {
    std::string out;
    std::size_t i = 0;
    while (i < standIns.size()) {
        if (auto standIn = leadingStandIn(standIns.substr(i))) {
            out += standIn->first;
            i += standIn->second;
        } else {
            out.push_back(standIns[i]);
            ++i;
        }
    }
    return out;
}

}  // namespace quorvel
