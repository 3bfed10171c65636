/*
 * Validates and decodes one UTF-8 sequence at a time. The length check rejects bad lead bytes,
 * out-of-range second bytes and cut-off sequences. The decoder turns any rejected position into
 * U+FFFD covering one byte, so a scan always moves forward.
 */
#include "base/Utf8Character.h"

namespace quorvel {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence a lead byte announces, and the allowed range of its second byte
// (which rules out overlong forms, surrogates and values past U+10FFFF).
bool leadInfo(unsigned char b, std::size_t& length, unsigned char& low, unsigned char& high) {
    low = 0x80;
    high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF)
        length = 2;
    else if (b >= 0xE0 && b <= 0xEF)
        length = 3;
    else if (b >= 0xF0 && b <= 0xF4)
        length = 4;
    else
        return false;
    // Example: E0 80 80 would be an overlong form of U+0000, and raising low to A0 refuses it at
    // the second byte.
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
    return true;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t offset, bool& cut) {
    cut = false;
    auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0, high = 0;
    if (!leadInfo(lead, length, low, high)) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        // The end is checked before each read, so an interrupted sequence never reads past the
        // text; cut tells this case apart from a bad byte.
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

char32_t utf8CharacterAt(std::string_view text, std::size_t offset, std::size_t& length) {
    bool cut = false;
    length = utf8SequenceLength(text, offset, cut);
    if (length == 0) {
        length = 1;
        return kUtf8Replacement;
    }
    auto lead = static_cast<unsigned char>(text[offset]);
    if (length == 1) return lead;
    // 0x7F >> length keeps the lead byte's payload bits, mask 0x0F for length 3: E2 82 AC gives
    // 0x2, then 0x82, then 0x20AC.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[offset + k]) & 0x3F);
    }
    return c;
}

}  // namespace quorvel
