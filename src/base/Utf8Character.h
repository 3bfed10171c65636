#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

inline constexpr char32_t kUtf8Replacement = 0xFFFD;

// How many bytes of a valid UTF-8 sequence start at offset; 0 when the bytes there are
// invalid. Sets cut when they are a valid beginning that the end of the text interrupts.
std::size_t utf8SequenceLength(std::string_view text, std::size_t offset, bool& cut);

// The character at offset, and the number of bytes it takes (1 for an invalid byte, which is
// returned as U+FFFD).
char32_t utf8CharacterAt(std::string_view text, std::size_t offset, std::size_t& length);

}  // namespace quorvel
