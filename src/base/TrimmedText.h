#pragma once

#include <string_view>

#include "base/Utf8Character.h"

namespace quorvel {

// The text without the characters at either end for which `drop` holds: a view into `text`. The
// text is read as UTF-8; an invalid byte is a character of its own (U+FFFD), so a byte-wise rule
// such as characterIn(" \t") trims exactly those bytes.
template <class Drop>
std::string_view trimmedText(std::string_view text, Drop drop) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t length = 0;
        const char32_t c = utf8CharacterAt(text, offset, length);
        if (!drop(c)) {
            if (begin == text.size()) begin = offset;
            end = offset + length;
        }
        offset += length;
    }
    if (begin >= end) return {};
    return text.substr(begin, end - begin);
}

// A rule for trimmedText: one of these ASCII characters.
inline auto characterIn(std::string_view ascii) {
    return [ascii](char32_t c) {
        return c < 0x80 && ascii.find(static_cast<char>(c)) != std::string_view::npos;
    };
}

}  // namespace quorvel
