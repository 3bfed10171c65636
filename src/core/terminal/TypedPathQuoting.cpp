#include "core/terminal/TypedPathQuoting.h"

#include <cstdio>

#include "core/ssh/ShellQuoting.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

// C0, DEL, C1, or a byte that is not part of valid UTF-8 (which a line editor in a non-UTF-8
// locale may read as Meta plus a key).
bool actsAsKey(char32_t c, std::size_t length) {
    if (c == Utf8Text::kReplacement && length == 1) return true;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string ansiCEscaped(std::string_view bytes) {
    std::string text = "$'";
    for (const unsigned char byte : bytes) {
        if (byte == '\t')
            text += "\\t";
        else if (byte == '\n')
            text += "\\n";
        else if (byte == '\r')
            text += "\\r";
        else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            text += hex;
        }
    }
    return text + "'";
}

}  // namespace

std::string TypedPathQuoting::quoted(std::string_view path) {
    std::string result;
    std::string plain;
    std::string keys;
    bool escaped = false;
    const auto flushPlain = [&] {
        if (!plain.empty()) result += ShellQuoting::quoted(plain);
        plain.clear();
    };
    const auto flushKeys = [&] {
        if (!keys.empty()) result += ansiCEscaped(keys);
        keys.clear();
    };
    Utf8Text::forEachCharacter(path, [&](char32_t c, std::size_t offset, std::size_t length) {
        if (actsAsKey(c, length)) {
            flushPlain();
            keys.append(path.substr(offset, length));
            escaped = true;
        } else {
            flushKeys();
            plain.append(path.substr(offset, length));
        }
    });
    if (!escaped) return ShellQuoting::quoted(path);
    flushPlain();
    flushKeys();
    return result;
}

bool TypedPathQuoting::needsEscapes(std::string_view path) {
    bool found = false;
    Utf8Text::forEachCharacter(path, [&](char32_t c, std::size_t, std::size_t length) {
        if (actsAsKey(c, length)) found = true;
    });
    return found;
}

bool TypedPathQuoting::shellReadsEscapes(std::string_view shellPath) {
    const auto slash = shellPath.rfind('/');
    const auto name = slash == std::string_view::npos ? shellPath : shellPath.substr(slash + 1);
    for (const std::string_view known : {"bash", "zsh", "ksh", "ksh93", "mksh", "lksh"})
        if (name == known) return true;
    return false;
}

std::string TypedPathQuoting::typedText(const std::vector<std::string>& paths) {
    std::string text;
    for (const auto& path : paths) text += quoted(path) + " ";
    return text;
}

}  // namespace quorvel
