/*
 * Decides when a shell word needs quoting, using a byte table built at compile time from the safe
 * characters, and single-quotes the words that do.
 */
#include "core/ssh/ShellQuoting.h"

#include <array>

namespace quorvel {

namespace {

constexpr std::string_view kSafeCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+/=:@%~";

constexpr std::array<bool, 256> makeSafeTable() {
    std::array<bool, 256> table{};
    // The string_view leaves out the terminating null, so byte 0 stays unsafe like every byte not
    // listed.
    for (char c : kSafeCharacters) table[static_cast<unsigned char>(c)] = true;
    return table;
}

constexpr auto kSafeTable = makeSafeTable();

}  // namespace

std::string_view ShellQuoting::shellSafeCharacters() { return kSafeCharacters; }

bool ShellQuoting::needsShellQuoting(std::string_view word) {
    // Every byte of a non-ASCII character is outside the table, so testing bytes is the
    // same as testing characters.
    for (char c : word) {
        if (!kSafeTable[static_cast<unsigned char>(c)]) return true;
    }
    return false;
}

std::string ShellQuoting::quoted(std::string_view word) {
    // The empty word falls through to singleQuoted and becomes ''.
    if (!word.empty() && !needsShellQuoting(word)) return std::string(word);
    return singleQuoted(word);
}

std::string ShellQuoting::singleQuoted(std::string_view word) {
    std::string result = "'";
    for (char c : word) {
        if (c == '\'') {
            // Ends the quote, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
            result += "'\\''";
        } else {
            result += c;
        }
    }
    result += '\'';
    return result;
}

}  // namespace quorvel
