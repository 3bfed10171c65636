#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The byte classes the secret scan reads text by: one table look-up per byte.
namespace quorvel::SecretScanChars {

enum : std::uint16_t {
    kUpper = 1 << 0,
    kLower = 1 << 1,
    kDigit = 1 << 2,
    kHex = 1 << 3,         // 0-9 a-f A-F
    kBase64Sign = 1 << 4,  // + and /
    kBase32 = 1 << 5,      // A-Z and 2-7
    kBlank = 1 << 6,       // space and tab
    kOctal = 1 << 7,       // 0-7
    // Bytes the scan stops at: separators, quotes, dashes.
    kMark = 1 << 8,
    // Letters a secret's well-known form can start with.
    kOpening = 1 << 9,
    // What stands before a key's body line in a diff, a quote, a mail, a YAML block or a list.
    kLead = 1 << 10,
    // What stands after it in JSON, a shell string or `cat -A`.
    kTrail = 1 << 11,
    // What ends a value that is one word.
    kWordEnd = 1 << 12,
    kAlnum = kUpper | kLower | kDigit,
    kBase64 = kAlnum | kBase64Sign,
};

constexpr std::array<std::uint16_t, 256> makeClasses() {
    std::array<std::uint16_t, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) table[c] |= kUpper | kBase32;
    for (int c = 'a'; c <= 'z'; ++c) table[c] |= kLower;
    for (int c = '0'; c <= '9'; ++c) table[c] |= kDigit | kHex;
    for (int c = 'a'; c <= 'f'; ++c) table[c] |= kHex;
    for (int c = 'A'; c <= 'F'; ++c) table[c] |= kHex;
    for (int c = '2'; c <= '7'; ++c) table[c] |= kBase32;
    for (int c = '0'; c <= '7'; ++c) table[c] |= kOctal;
    table['+'] |= kBase64Sign;
    table['/'] |= kBase64Sign;
    table[' '] |= kBlank;
    table['\t'] |= kBlank;
    for (char c : std::string_view("-:=\"'")) table[static_cast<unsigned char>(c)] |= kMark;
    for (char c : std::string_view("AaBbSdeghnprswxy"))
        table[static_cast<unsigned char>(c)] |= kOpening;
    for (char c : std::string_view(" \t+-<>|#\"'")) table[static_cast<unsigned char>(c)] |= kLead;
    for (char c : std::string_view(" \t\r\"',$")) table[static_cast<unsigned char>(c)] |= kTrail;
    for (char c : std::string_view(" \t\r\n,;&\"'(){}[]<>"))
        table[static_cast<unsigned char>(c)] |= kWordEnd;
    return table;
}

inline constexpr auto kClasses = makeClasses();

constexpr std::uint16_t classOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }
constexpr bool is(char c, std::uint16_t classes) { return (classOf(c) & classes) != 0; }
constexpr bool isDigit(char c) { return is(c, kDigit); }
constexpr bool isUpper(char c) { return is(c, kUpper); }
constexpr bool isLower(char c) { return is(c, kLower); }
constexpr bool isAlnum(char c) { return is(c, kAlnum); }
constexpr bool isBlank(char c) { return is(c, kBlank); }
constexpr bool isHex(char c) { return is(c, kHex); }
constexpr bool isBase64(char c) { return is(c, kBase64) || c == '='; }
constexpr bool isBase64Url(char c) { return isAlnum(c) || c == '-' || c == '_'; }
// A loop rather than find: the sets are a few bytes, known where it is called.
constexpr bool isOneOf(char c, std::string_view set) {
    for (char member : set)
        if (member == c) return true;
    return false;
}
constexpr char lower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text at pos starts with word, in any letter case (word is lower case).
constexpr bool startsFolded(std::string_view text, std::size_t pos, std::string_view word) {
    if (text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(text[pos + i]) != word[i]) return false;
    return true;
}

}  // namespace quorvel::SecretScanChars
