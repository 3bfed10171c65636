#include "core/util/VisibleCommandText.h"

#include <glib.h>

#include <cstdio>

namespace quorvel {

namespace {

// Control Pictures: U+2400 + code for C0, U+2421 for DEL.
constexpr gunichar kControlPictures = 0x2400;
constexpr gunichar kDeletePicture = 0x2421;

void appendCharacter(std::string& out, gunichar c) {
    char buffer[8];
    int length = g_unichar_to_utf8(c, buffer);
    out.append(buffer, static_cast<std::size_t>(length));
}

void appendCodeTag(std::string& out, const char* format, unsigned value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

bool isInvisibleFormat(gunichar c) { return isInvisibleFormatCharacter(c); }

std::string visibleText(std::string_view command, bool keepLineBreaks) {
    std::string out;
    const char* p = command.data();
    const char* end = p + command.size();
    while (p < end) {
        gunichar c = *p == '\0' ? 0 : g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            appendCodeTag(out, "\u27e8x%02X\u27e9", static_cast<unsigned char>(*p));  // ⟨xNN⟩
            ++p;
            continue;
        }
        if ((c == '\n' || c == '\t') && keepLineBreaks)
            out.push_back(static_cast<char>(c));
        else if (c < 0x20)
            appendCharacter(out, kControlPictures + c);
        else if (c == 0x7f)
            appendCharacter(out, kDeletePicture);
        else if (isInvisibleFormat(c))
            out += invisibleFormatStandIn(c);
        else
            out.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
        p = g_utf8_next_char(p);
    }
    return out;
}

}  // namespace

bool isInvisibleFormatCharacter(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || (c >= 0x200b && c <= 0x200f) ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff ||
           c == 0x061c;
}

std::string invisibleFormatStandIn(char32_t c) {
    std::string out;
    appendCodeTag(out, "\u27e8U+%04X\u27e9", static_cast<unsigned>(c));  // ⟨U+202E⟩
    return out;
}

std::string visibleCommandText(std::string_view command) { return visibleText(command, true); }

std::string visibleLineText(std::string_view text) { return visibleText(text, false); }

std::string commandFromVisibleText(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    constexpr std::string_view kOpen = "\u27e8";
    constexpr std::string_view kClose = "\u27e9";
    while (i < text.size()) {
        std::string_view rest = text.substr(i);
        if (rest.starts_with(kOpen)) {
            auto close = rest.find(kClose);
            std::string_view tag = close == std::string_view::npos
                                       ? std::string_view{}
                                       : rest.substr(kOpen.size(), close - kOpen.size());
            unsigned value = 0;
            char tail = 0;
            std::string tagText(tag);
            if (tag.starts_with("U+") &&
                std::sscanf(tagText.c_str() + 2, "%x%c", &value, &tail) == 1 &&
                isInvisibleFormat(value)) {
                appendCharacter(out, value);
                i += close + kClose.size();
                continue;
            }
            if (tag.size() == 3 && tag.starts_with("x") &&
                std::sscanf(tagText.c_str() + 1, "%2x%c", &value, &tail) == 1 && value >= 0x80) {
                out.push_back(static_cast<char>(value));
                i += close + kClose.size();
                continue;
            }
        }
        gunichar c = rest.front() == '\0'
                         ? 0
                         : g_utf8_get_char_validated(rest.data(), static_cast<gssize>(rest.size()));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            out.push_back(rest.front());
            ++i;
            continue;
        }
        std::size_t length = static_cast<std::size_t>(g_utf8_next_char(rest.data()) - rest.data());
        if (c >= kControlPictures && c < kControlPictures + 0x20)
            out.push_back(static_cast<char>(c - kControlPictures));
        else if (c == kDeletePicture)
            out.push_back('\x7f');
        else
            out.append(rest.substr(0, length));
        i += length;
    }
    return out;
}

}  // namespace quorvel
