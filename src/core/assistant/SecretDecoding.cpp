#include "core/assistant/SecretDecoding.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/assistant/SecretScanChars.h"

namespace quorvel::SecretDecoding {

namespace {

using namespace SecretScanChars;

int base64Value(char c) {
    if (isUpper(c)) return c - 'A';
    if (isLower(c)) return c - 'a' + 26;
    if (isDigit(c)) return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

int base32Value(char c) {
    if (isUpper(c)) return c - 'A';
    return c >= '2' && c <= '7' ? c - '2' + 26 : -1;
}

constexpr std::array<std::int8_t, 256> makeHexValues() {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<std::int8_t>(c);
    for (int c = 0; c < 6; ++c) {
        values['a' + c] = static_cast<std::int8_t>(10 + c);
        values['A' + c] = static_cast<std::int8_t>(10 + c);
    }
    return values;
}

constexpr auto kHexValues = makeHexValues();

int hexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

int bitsPerChar(Alphabet alphabet) {
    switch (alphabet) {
        case Alphabet::base64:
            return 6;
        case Alphabet::base32:
            return 5;
        case Alphabet::hex:
            break;
    }
    return 4;
}

// ---- dumps ----

// The shape of a dump's groups, as its first group shows it.
enum class Group { none, cByte, hexByte, hexWord, octalByte, octalWord, binaryByte };

bool allOf(std::string_view token, bool (*test)(char)) {
    for (char c : token)
        if (!test(c)) return false;
    return !token.empty();
}

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }
bool isBinaryDigit(char c) { return c == '0' || c == '1'; }
bool isHexDigit(char c) { return isHex(c); }

Group shapeOf(std::string_view token) {
    if (token.starts_with("0x")) return Group::cByte;
    if (token.size() == 8 && allOf(token, isBinaryDigit)) return Group::binaryByte;
    if (token.size() == 3 && allOf(token, isOctalDigit)) return Group::octalByte;
    if (token.size() == 6 && allOf(token, isOctalDigit)) return Group::octalWord;
    if (!allOf(token, isHexDigit)) return Group::none;
    if (token.size() == 2) return Group::hexByte;
    if (token.size() == 4 || token.size() == 8 || token.size() == 16) return Group::hexWord;
    return Group::none;
}

unsigned long numberOf(std::string_view digits, int base) {
    unsigned long value = 0;
    for (char c : digits)
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(hexValue(c));
    return value;
}

// Appends one group's bytes; false when the group is not of the dump's shape.
bool appendGroup(std::string_view token, Group group, std::size_t width, bool bigEndian,
                 std::string& out) {
    switch (group) {
        case Group::cByte: {
            if (token.ends_with(',')) token.remove_suffix(1);
            if (token.size() != 4 || !token.starts_with("0x") ||
                !allOf(token.substr(2), isHexDigit))
                return false;
            out.push_back(static_cast<char>(numberOf(token.substr(2), 16)));
            return true;
        }
        case Group::binaryByte:
            if (token.size() != 8 || !allOf(token, isBinaryDigit)) return false;
            out.push_back(static_cast<char>(numberOf(token, 2)));
            return true;
        case Group::octalByte:
        case Group::octalWord: {
            if (token.size() != width || !allOf(token, isOctalDigit)) return false;
            const auto value = numberOf(token, 8);
            if (value > (group == Group::octalByte ? 0xffUL : 0xffffUL)) return false;
            out.push_back(static_cast<char>(value & 0xff));
            if (group == Group::octalWord) out.push_back(static_cast<char>(value >> 8));
            return true;
        }
        case Group::hexByte:
        case Group::hexWord: {
            if (token.size() != width) return false;
            // xxd writes the bytes in their order; od and hexdump write words of this machine,
            // low byte first.
            const bool inOrder = bigEndian || group == Group::hexByte;
            std::array<char, 8> bytes;
            const std::size_t count = width / 2;
            for (std::size_t i = 0; i < count; ++i) {
                const int high = hexValue(token[2 * i]);
                const int low = hexValue(token[2 * i + 1]);
                if ((high | low) < 0) return false;
                bytes[inOrder ? i : count - 1 - i] = static_cast<char>(high << 4 | low);
            }
            out.append(bytes.data(), count);
            return true;
        }
        case Group::none:
            break;
    }
    return false;
}

// Groups of digits apart from each other: xxd, od with a numeric type, hexdump.
bool readGroups(std::string_view line, std::size_t at, bool bigEndian, std::string& out) {
    Group group = Group::none;
    std::size_t width = 0;
    int groups = 0;
    while (at < line.size()) {
        std::size_t start = at;
        while (start < line.size() && line[start] == ' ') ++start;
        if (start == line.size()) break;
        if (start == at) return false;
        // What stands beside the groups: xxd's text after two blanks, hexdump's and od's in bars
        // or angles.
        if (groups > 0 && bigEndian && start - at >= 2) break;
        if (line[start] == '|' || line[start] == '>') break;
        std::size_t end = start;
        while (end < line.size() && line[end] != ' ') ++end;
        const auto token = line.substr(start, end - start);
        if (groups == 0) {
            group = shapeOf(token);
            width = token.size();
            if (group == Group::none) return false;
        }
        if (!appendGroup(token, group, width, bigEndian, out))
            // Three octal digits may have been one of od -c's cells.
            return groups > 0 && group != Group::octalByte;
        ++groups;
        at = end;
    }
    return groups > 0;
}

std::size_t utf8Length(char lead) {
    const auto byte = static_cast<unsigned char>(lead);
    if (byte >= 0xf0) return 4;
    if (byte >= 0xe0) return 3;
    if (byte >= 0xc0) return 2;
    return 1;
}

// od -a's names of the control characters, by their code; "sp" and "del" besides.
constexpr std::string_view kControlNames[] = {
    "nul", "soh", "stx", "etx", "eot", "enq", "ack", "bel", "bs",  "ht",  "nl",
    "vt",  "ff",  "cr",  "so",  "si",  "dle", "dc1", "dc2", "dc3", "dc4", "nak",
    "syn", "etb", "can", "em",  "sub", "esc", "fs",  "gs",  "rs",  "us",  "sp",
};

std::optional<char> controlNamed(std::string_view name) {
    if (name == "del") return '\x7f';
    for (std::size_t code = 0; code < std::size(kControlNames); ++code)
        if (kControlNames[code] == name) return static_cast<char>(code);
    return std::nullopt;
}

bool isLowerLetterOrDigit(char c) { return isLower(c) || isDigit(c); }

// od -c and od -a: cells four columns wide, a character, an escape, a control character's
// name or three octal digits.
bool readCells(std::string_view line, std::size_t at, std::string& out) {
    int cells = 0;
    while (at < line.size()) {
        std::size_t blanks = 0;
        while (at + blanks < line.size() && blanks < 4 && line[at + blanks] == ' ') ++blanks;
        const std::size_t c = at + blanks;
        const std::size_t nameSize = 4 - blanks;
        const auto name = line.substr(c, std::min(nameSize, line.size() - c));
        const auto named = name.size() == nameSize && nameSize >= 2 &&
                                   allOf(name, isLowerLetterOrDigit) && isLower(name.front())
                               ? controlNamed(name)
                               : std::nullopt;
        if (blanks == 4) {
            out.push_back(' ');
            at = c;
        } else if (c == line.size()) {
            break;
        } else if (blanks == 3) {
            const std::size_t length = std::min(utf8Length(line[c]), line.size() - c);
            out.append(line.substr(c, length));
            at = c + length;
        } else if (named) {
            out.push_back(*named);
            at = c + nameSize;
        } else if (blanks == 2 && line.substr(c, 2) == "**") {
            at = c + 2;  // the rest of a character shown in the cell before
        } else if (blanks == 2 && line[c] == '\\' && c + 1 < line.size()) {
            constexpr std::string_view kNames = "0abtnvfr\\";
            constexpr std::string_view kBytes = std::string_view("\0\a\b\t\n\v\f\r\\", 9);
            const auto which = kNames.find(line[c + 1]);
            if (which == kNames.npos) return false;
            out.push_back(kBytes[which]);
            at = c + 2;
        } else if (blanks == 1 && c + 3 <= line.size() && allOf(line.substr(c, 3), isOctalDigit)) {
            out.push_back(static_cast<char>(numberOf(line.substr(c, 3), 8) & 0xff));
            at = c + 3;
        } else {
            return false;
        }
        ++cells;
    }
    return cells > 0;
}

// od's decimal and floating types (-tu1, -td1, -tu2, -td4, -tu8, -tf4, -tf8 …): numbers
// right-aligned in columns of the type's width, words in this machine's order (low byte first).
struct NumberType {
    std::size_t width;
    std::size_t bytes;
    bool isSigned;
    bool isFloat;
};

constexpr NumberType kNumberTypes[] = {
    {4, 1, false, false},  {5, 1, true, false},  {6, 2, false, false}, {7, 2, true, false},
    {11, 4, false, false}, {12, 4, true, false}, {21, 8, true, false}, {16, 4, false, true},
    {24, 8, false, true},  {25, 8, false, true},
};

void appendLittleEndian(std::uint64_t value, std::size_t bytes, std::string& out) {
    for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// One column's number as its bytes; false when it is none of the type.
bool appendNumber(std::string_view token, const NumberType& type, std::string& out) {
    if (type.isFloat) {
        if (!std::all_of(token.begin(), token.end(),
                         [](char c) { return isAlnum(c) || isOneOf(c, ".+-"); }))
            return false;
        const std::string text(token);
        char* end = nullptr;
        if (type.bytes == 4) {
            const float value = std::strtof(text.c_str(), &end);
            if (end != text.c_str() + text.size()) return false;
            std::uint32_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            appendLittleEndian(bits, 4, out);
        } else {
            const double value = std::strtod(text.c_str(), &end);
            if (end != text.c_str() + text.size()) return false;
            std::uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            appendLittleEndian(bits, 8, out);
        }
        return true;
    }
    const bool negative = token.starts_with('-');
    const auto digits = token.substr(negative ? 1 : 0);
    if ((negative && !type.isSigned) || !allOf(digits, isDigit) || digits.size() > 20) return false;
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    const unsigned bits = static_cast<unsigned>(8 * type.bytes);
    const std::uint64_t most = bits == 64 ? UINT64_MAX : (std::uint64_t{1} << bits) - 1;
    // A signed column holds from -2^(bits-1); 8-byte columns are signed or not alike.
    const std::uint64_t mostNegative = std::uint64_t{1} << (bits - 1);
    if (negative ? magnitude > mostNegative : magnitude > most) return false;
    appendLittleEndian(negative ? ~magnitude + 1 : magnitude, type.bytes, out);
    return true;
}

bool readNumbers(std::string_view line, std::size_t at, std::string& out, DumpShape& shape) {
    std::size_t end = at;
    while (end < line.size() && line[end] == ' ') ++end;
    if (end == at || end == line.size()) return false;
    while (end < line.size() && line[end] != ' ') ++end;
    const auto type = std::find_if(std::begin(kNumberTypes), std::end(kNumberTypes),
                                   [&](const NumberType& t) { return t.width == end - at; });
    if (type == std::end(kNumberTypes)) return false;
    // od pads a decimal number with blanks, an octal or hex one with zeros: a number shorter
    // than its column, or one that starts with a zero, tells them apart.
    bool padded = false;
    bool zeroFilled = false;
    bool allDigits = true;
    for (std::size_t column = at; column < line.size(); column += type->width) {
        if (column + type->width > line.size()) return false;
        const auto cell = line.substr(column, type->width);
        const auto first = cell.find_first_not_of(' ');
        if (first == 0 || first == cell.npos) return false;
        const auto token = cell.substr(first);
        if (token.find(' ') != token.npos) return false;
        padded |= token.size() < type->width - 1;
        zeroFilled |= token.size() > 1 && token.front() == '0' && !type->isFloat;
        allDigits &= allOf(token, isDigit);
        if (!appendNumber(token, *type, out)) return false;
    }
    if (zeroFilled) return false;
    // Full columns of three digits are od's octal bytes (-b) as well, where no number is below
    // 0100: read so unless the dump has shown itself decimal.
    if (!padded && allDigits && type->width == 4 && !shape.decimal) return false;
    shape.decimal = true;
    return true;
}

}  // namespace

void Decoder::feed(std::string_view text, std::string& out) {
    const int bits = bitsPerChar(alphabet_);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        const int value = alphabet_ == Alphabet::base64   ? base64Value(c)
                          : alphabet_ == Alphabet::base32 ? base32Value(c)
                                                          : hexValue(c);
        if (value < 0) continue;
        ++chars_;
        bits_ = (bits_ << bits) | static_cast<unsigned>(value);
        count_ += bits;
        if (count_ >= 8) {
            count_ -= 8;
            out.push_back(static_cast<char>((bits_ >> count_) & 0xff));
        }
    }
}

std::pair<std::size_t, std::size_t> Decoder::charsOf(std::size_t begin, std::size_t end) const {
    const auto bits = static_cast<std::size_t>(bitsPerChar(alphabet_));
    return {begin * 8 / bits, (end * 8 + bits - 1) / bits};
}

bool decodeDumpLine(std::string_view line, std::string& out, DumpShape& shape) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line == "*") return true;
    std::size_t digits = 0;
    while (digits < line.size() && isHex(line[digits])) ++digits;
    std::size_t at = 0;
    bool bigEndian = false;
    if (digits >= 6 && digits <= 16 &&
        (digits == line.size() || line[digits] == ':' || line[digits] == ' ')) {
        if (digits == line.size()) return true;  // od's last line: where the bytes ended
        bigEndian = line[digits] == ':';
        at = digits + (bigEndian ? 1 : 0);
    } else if (line.empty() || line.front() != ' ') {
        return false;
    }
    const std::size_t mark = out.size();
    if (!bigEndian && readNumbers(line, at, out, shape)) return true;
    out.resize(mark);
    if (readGroups(line, at, bigEndian, out)) {
        shape.decimal = false;
        return true;
    }
    out.resize(mark);
    if (!bigEndian && readCells(line, at, out)) return true;
    out.resize(mark);
    return false;
}

KeyData keyData(std::string_view bytes) {
    if (bytes.starts_with(std::string_view("openssh-key-v1\0", 15))) return KeyData::privateKey;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // DER: a SEQUENCE, its length in short or long form, then what it starts with.
    if (bytes.size() < 8 || byte(0) != 0x30) return KeyData::none;
    const unsigned length = byte(1);
    std::size_t at = 2;
    if (length > 0x84 || length == 0x80) return KeyData::none;
    if (length > 0x80) at += length - 0x80;
    if (at + 3 > bytes.size()) return KeyData::none;
    // A version number 0 to 3: PKCS#1, SEC 1, PKCS#8 and PKCS#12 keep private keys so.
    if (byte(at) == 0x02 && byte(at + 1) == 0x01 && byte(at + 2) <= 3) return KeyData::privateKey;
    if (byte(at) != 0x30) return KeyData::none;
    // An encrypted PKCS#8 key opens with the algorithm of its password (PKCS#5, PKCS#12).
    const auto head = bytes.substr(at, 32);
    if (head.find("\x2a\x86\x48\x86\xf7\x0d\x01\x05") != head.npos ||
        head.find("\x2a\x86\x48\x86\xf7\x0d\x01\x0c\x01") != head.npos)
        return KeyData::privateKey;
    return KeyData::publicKey;
}

}  // namespace quorvel::SecretDecoding

namespace quorvel::SecretDecoding {

std::size_t derSize(std::string_view bytes) {
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0x30) return 0;
    const unsigned first = static_cast<unsigned char>(bytes[1]);
    if (first < 0x80) return 2 + first;
    const unsigned count = first - 0x80;
    if (count == 0 || count > 4 || bytes.size() < 2 + count) return 0;
    std::size_t length = 0;
    for (unsigned i = 0; i < count; ++i)
        length = length << 8 | static_cast<unsigned char>(bytes[2 + i]);
    return 2 + count + length;
}

}  // namespace quorvel::SecretDecoding
