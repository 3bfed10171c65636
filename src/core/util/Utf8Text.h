#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The few UTF-8 rules the ssh plumbing needs, on plain byte strings.
class Utf8Text {
public:
    // The bytes as valid UTF-8: every invalid sequence becomes U+FFFD. When dropCutTail is
    // true, an incomplete sequence at the very end (cut off by a byte limit) is dropped
    // instead of replaced.
    static std::string decodedLossily(std::string_view bytes, bool dropCutTail = false);

    // The text without white space and line breaks (Unicode's set) at either end.
    static std::string trimmed(std::string_view text);

    static bool isWhiteSpace(char32_t c);
    static bool isControl(char32_t c);

    // Calls fn for each character; invalid sequences arrive as U+FFFD.
    template <class Fn>
    static void forEachCharacter(std::string_view text, Fn fn) {
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t length = 0;
            char32_t c = next(text, i, length);
            fn(c, i, length);
            i += length;
        }
    }

    static constexpr char32_t kReplacement = 0xFFFD;

    // The character at offset, and the number of bytes it takes (1 for an invalid byte,
    // which is returned as U+FFFD).
    static char32_t next(std::string_view text, std::size_t offset, std::size_t& length);
};

}  // namespace quorvel
