#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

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

// Length of the sequence a lead byte announces, and the allowed range of its second byte
// (which rules out overlong forms, surrogates and values past U+10FFFF).
bool leadInfo(unsigned char b, std::size_t& length, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b >= 0xE0 && b <= 0xEF) length = 3;
    else if (b >= 0xF0 && b <= 0xF4) length = 4;
    else return false;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
    return true;
}

// How many bytes of a valid sequence start at offset; 0 when the bytes there are invalid.
// Sets cut when the bytes are a valid beginning that the end of the text interrupts.
std::size_t validLength(std::string_view text, std::size_t offset, bool& cut) {
    cut = false;
    auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0, high = 0;
    if (!leadInfo(lead, length, low, high)) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (offset + k >= text.size()) {
            cut = true;
            return 0;
        }
        auto b = static_cast<unsigned char>(text[offset + k]);
        bool ok = k == 1 ? (b >= low && b <= high) : isContinuation(b);
        if (!ok) return 0;
    }
    return length;
}

}  // namespace

char32_t Utf8Text::next(std::string_view text, std::size_t offset, std::size_t& length) {
    bool cut = false;
    length = validLength(text, offset, cut);
    if (length == 0) {
        length = 1;
        return kReplacement;
    }
    auto lead = static_cast<unsigned char>(text[offset]);
    if (length == 1) return lead;
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[offset + k]) & 0x3F);
    }
    return c;
}

std::string Utf8Text::decodedLossily(std::string_view bytes, bool dropCutTail) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        bool cut = false;
        std::size_t length = validLength(bytes, i, cut);
        if (length > 0) {
            out.append(bytes.substr(i, length));
            i += length;
            continue;
        }
        if (cut && dropCutTail) break;
        append(out, kReplacement);
        ++i;
        // One replacement per broken sequence: skip the continuation bytes that follow it.
        while (i < bytes.size() && isContinuation(static_cast<unsigned char>(bytes[i]))) ++i;
    }
    return out;
}

bool Utf8Text::isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool Utf8Text::isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string Utf8Text::trimmed(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    forEachCharacter(text, [&](char32_t c, std::size_t offset, std::size_t length) {
        if (isWhiteSpace(c)) return;
        if (begin == text.size()) begin = offset;
        end = offset + length;
    });
    if (begin >= end) return {};
    return std::string(text.substr(begin, end - begin));
}

}  // namespace quorvel
