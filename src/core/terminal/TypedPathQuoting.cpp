#include "core/terminal/TypedPathQuoting.h"

#include <cstdio>

#include "core/ssh/ShellQuoting.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

using Reader = TypedPathQuoting::Reader;

// C0, DEL, C1, or a byte that is not part of valid UTF-8 (which a line editor in a non-UTF-8
// locale may read as Meta plus a key).
bool actsAsKey(char32_t c, std::size_t length) {
    if (c == Utf8Text::kReplacement && length == 1) return true;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The bytes as escapes the shell reads outside quotes: $'\n\x1b' (bash) or \n\x1b (fish).
std::string escaped(std::string_view bytes, Reader reader) {
    std::string text = reader == Reader::fish ? "" : "$'";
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
    return reader == Reader::fish ? text : text + "'";
}

// The shell quoting rule, with fish's own single quotes, where a backslash escapes too.
std::string quotedWord(std::string_view word, Reader reader) {
    if (reader != Reader::fish || !ShellQuoting::needsShellQuoting(word))
        return ShellQuoting::quoted(word);
    std::string text = "'";
    for (const char c : word) {
        if (c == '\\' || c == '\'') text += '\\';
        text += c;
    }
    return text + "'";
}

}  // namespace

TypedPathQuoting::Reader TypedPathQuoting::readerOf(std::string_view shell) {
    const auto slash = shell.rfind('/');
    const auto name = slash == std::string_view::npos ? shell : shell.substr(slash + 1);
    if (name == "fish") return Reader::fish;
    for (const std::string_view known : {"bash", "zsh", "ksh", "ksh93", "mksh", "lksh"})
        if (name == known) return Reader::ansiC;
    return Reader::plain;
}

std::optional<std::string> TypedPathQuoting::quoted(std::string_view path, Reader reader) {
    std::string result;
    std::string plain;
    std::string keys;
    bool withKeys = false;
    const auto flushPlain = [&] {
        if (!plain.empty()) result += quotedWord(plain, reader);
        plain.clear();
    };
    const auto flushKeys = [&] {
        if (!keys.empty()) result += escaped(keys, reader);
        keys.clear();
    };
    Utf8Text::forEachCharacter(path, [&](char32_t c, std::size_t offset, std::size_t length) {
        if (actsAsKey(c, length)) {
            flushPlain();
            keys.append(path.substr(offset, length));
            withKeys = true;
        } else {
            flushKeys();
            plain.append(path.substr(offset, length));
        }
    });
    if (!withKeys) return quotedWord(path, reader);
    if (reader == Reader::plain) return std::nullopt;
    flushPlain();
    flushKeys();
    return result;
}

std::optional<std::string> TypedPathQuoting::typedText(const std::vector<std::string>& paths,
                                                       Reader reader) {
    std::string text;
    for (const auto& path : paths) {
        const auto word = quoted(path, reader);
        if (!word) return std::nullopt;
        text += *word + " ";
    }
    return text;
}

}  // namespace quorvel
