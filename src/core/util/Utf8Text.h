#pragma once

#include <string>
#include <string_view>

#include "base/Utf8Character.h"

namespace quorvel {

// The few UTF-8 rules the ssh plumbing needs, on plain byte strings.
class Utf8Text {
  public:
    // The bytes as valid UTF-8: every invalid sequence becomes U+FFFD. When dropCutTail is
    // true, an incomplete sequence at the very end (cut off by a byte limit) is dropped
    // instead of replaced.
    static std::string decodedLossily(std::string_view bytes, bool dropCutTail = false);
    static bool isValid(std::string_view bytes);
    // The bytes as valid UTF-8 that keeps them all: each byte of an invalid sequence becomes
    // the four characters \xNN (lower-case hex), as a reader of program output expects, and
    // valid text comes back unchanged. For bytes that are no text (binary), so does each
    // control character but tab, line feed and carriage return, and the backslash, so that
    // the escapes read back to the very bytes.
    static std::string escapedInvalidBytes(std::string_view bytes, bool binary = false);

    // White space and line breaks, Unicode's set.
    static bool isWhiteSpace(char32_t c);
    // A blank: a tab or a space separator (Unicode's Zs), no line break.
    static bool isBlank(char32_t c);
    static bool isControl(char32_t c);

    // Calls fn for each character; invalid sequences arrive as U+FFFD.
    template <class Fn>
    static void forEachCharacter(std::string_view text, Fn fn) {
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t length = 0;
            char32_t c = utf8CharacterAt(text, i, length);
            fn(c, i, length);
            i += length;
        }
    }

    static constexpr char32_t kReplacement = kUtf8Replacement;
};

}  // namespace quorvel
