/*
 * Encodes three bytes at a time as four alphabet characters. A final group of one or two bytes is
 * padded with "=", so the output length is always a multiple of four.
 */
#include "core/util/Base64.h"

namespace quorvel {

std::string Base64::encoded(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    // The loop stops while two or fewer bytes remain. For 5 bytes, it encodes bytes 0–2, leaving a
    // rest of 2, which gives three characters and one "=": eight characters in all.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned value = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += kAlphabet[(value >> 18) & 63];
        out += kAlphabet[(value >> 12) & 63];
        out += kAlphabet[(value >> 6) & 63];
        out += kAlphabet[value & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned value = byte(i) << 16;
        if (rest == 2) value |= byte(i + 1) << 8;
        out += kAlphabet[(value >> 18) & 63];
        out += kAlphabet[(value >> 12) & 63];
        out += rest == 2 ? kAlphabet[(value >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace quorvel
