/*
 * Validates, repairs and escapes UTF-8 byte strings, and classifies code points. Every walk goes
 * through utf8SequenceLength, whose result is the length of a valid sequence at a position, or 0
 * when none starts there. decodedLossily and escapedInvalidBytes differ only in what they emit in
 * that 0 case: one U+FFFD per broken sequence, or one \xNN escape per byte.
 */
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

// Encodes a code point as one to four UTF-8 bytes; U+00E9 gives 0xC3 0xA9.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::string Utf8Text::decodedLossily(std::string_view bytes, bool dropCutTail) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        bool cut = false;
        // A valid sequence is copied as it stands, with no decoding and re-encoding.
        std::size_t length = utf8SequenceLength(bytes, i, cut);
        if (length > 0) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        // cut marks an incomplete sequence at the end, which dropCutTail drops.
        if (cut && dropCutTail) break;
        append(out, kReplacement);
        ++i;
        // One replacement per broken sequence: skip the continuation bytes that follow it.
        while (i < bytes.size() && isContinuation(static_cast<unsigned char>(bytes[i]))) ++i;
    }
    return out;
}

bool Utf8Text::isValid(std::string_view bytes) {
    bool cut = false;
    for (std::size_t i = 0, length = 0; i < bytes.size(); i += length)
        if ((length = utf8SequenceLength(bytes, i, cut)) == 0) return false;
    return true;
}

std::string Utf8Text::escapedInvalidBytes(std::string_view bytes, bool binary) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        bool cut = false;
        const std::size_t length = utf8SequenceLength(bytes, i, cut);
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // In binary mode a lone backslash is escaped too, so that literal text such as "\x41" in
        // the data cannot read back as the byte 0x41.
        const bool control = binary && length == 1 &&
                             ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') ||
                              byte == 0x7f || byte == '\\');
        if (length > 0 && !control) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        // Advances one byte at a time, so each byte of a broken sequence gets its own escape: a
        // lone 0xFF gives "\xff".
        ++i;
        out += "\\x";
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

bool Utf8Text::isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool Utf8Text::isBlank(char32_t c) {
    // isBlank's set is isWhiteSpace's without 0x0A–0x0D, 0x85, 0x2028 and 0x2029.
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool Utf8Text::isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace quorvel
