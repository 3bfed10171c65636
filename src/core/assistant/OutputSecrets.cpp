#include "core/assistant/OutputSecrets.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "core/assistant/SecretDecoding.h"
#include "core/assistant/SecretForms.h"
#include "core/assistant/SecretScanChars.h"

namespace quorvel::OutputSecrets {

namespace {

using namespace SecretScanChars;
using SecretForms::kShortValue;
using SecretScan::Finding;
using Kind = SecretScan::Kind;
using Findings = std::vector<Finding>;

constexpr auto npos = std::string_view::npos;
// The shortest piece of a secret that is looked for elsewhere in the text.
constexpr std::size_t kPiece = 8;
constexpr std::size_t kNameBytes = 96;

// ---- readings of the text ----

// The text as a program may have turned it, each byte with the bytes [from, to) of the text
// that it stands for. The spans run up or down, never both, so a finding maps back by its two
// ends.
struct View {
    std::string text;
    std::vector<std::size_t> from;
    std::vector<std::size_t> to;

    void push(char c, std::size_t begin, std::size_t end) {
        text += c;
        from.push_back(begin);
        to.push_back(end);
    }
    Finding inText(const Finding& finding) const {
        const std::size_t first = finding.begin;
        const std::size_t last = finding.end - 1;
        return {finding.kind, std::min(from[first], from[last]), std::max(to[first], to[last])};
    }
};

// How much of a line a program put in front of it: a file name (grep -H, grep -r), a line
// number (nl and cat -n before their tab, grep -n, awk's NR": ", grep's context "12-") and
// quote marks. Nothing when none is there.
std::size_t leadLength(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    bool found = false;
    if (const auto colon = line.find(':', at); colon != npos && colon > at) {
        const auto name = line.substr(at, colon - at);
        if (name.find_first_of(" \t") == npos && name.find_first_of("./") != npos) {
            at = colon + 1;
            found = true;
        }
    }
    std::size_t digits = at;
    while (digits < line.size() && isDigit(line[digits])) ++digits;
    if (digits > at && (digits == line.size() || line[digits] == ':' || line[digits] == '-')) {
        at = std::min(digits + 1, line.size());
        found = true;
    }
    while (at < line.size() && line[at] == '>') {
        ++at;
        found = true;
    }
    if (found && at < line.size() && line[at] == ' ') ++at;
    return found ? at : 0;
}

// The lines of text as they were before a program led, joined or aligned them: a tab after
// a line's first word ends it (paste, and nl's number before its tab), what a program put in
// front of it is left out, and a run of blanks inside it reads as one (column -t). Indentation
// stays, as YAML reads by it. Backwards reads the text from its end, as rev and tac | rev
// print it.
View linesApart(std::string_view text, bool backwards) {
    std::string turned;
    if (backwards) turned.assign(text.rbegin(), text.rend());
    const std::string_view source = backwards ? std::string_view(turned) : text;
    View view;
    view.text.reserve(source.size());
    auto push = [&](char c, std::size_t at) {
        const std::size_t offset = backwards ? source.size() - 1 - at : at;
        view.push(c, offset, offset + 1);
    };
    // One piece of a line: its lead left out, its inner blanks made one.
    auto piece = [&](std::size_t begin, std::size_t end) {
        std::size_t at = begin + leadLength(source.substr(begin, end - begin));
        for (; at < end && isBlank(source[at]); ++at) push(source[at], at);
        while (at < end) {
            push(source[at], at);
            if (isBlank(source[at]))
                while (at < end && isBlank(source[at])) ++at;
            else
                ++at;
        }
    };
    std::size_t begin = 0;
    bool words = false;
    for (std::size_t at = 0; at < source.size(); ++at) {
        const char c = source[at];
        if (c == '\n' || (c == '\t' && words)) {
            piece(begin, at);
            push('\n', at);
            begin = at + 1;
            words = false;
        } else if (!isBlank(c)) {
            words = true;
        }
    }
    piece(begin, source.size());
    return view;
}

void turnByRot13(std::string& text) {
    for (char& c : text) {
        if (isUpper(c)) c = static_cast<char>('A' + (c - 'A' + 13) % 26);
        if (isLower(c)) c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    }
}

// The bytes that \\xNN escapes stand for, the text between them as it is: what an output that
// was no text held before it was escaped to be sent.
View unescaped(std::string_view text) {
    View view;
    view.text.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\\' && at + 3 < text.size() && text[at + 1] == 'x' &&
            isHex(text[at + 2]) && isHex(text[at + 3])) {
            const auto digit = [&](char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; };
            view.push(static_cast<char>(digit(text[at + 2]) * 16 + digit(text[at + 3])), at,
                      at + 4);
            at += 4;
        } else {
            view.push(text[at], at, at + 1);
            ++at;
        }
    }
    return view;
}

void scan(const View& view, Findings& out) {
    for (const auto& finding : SecretScan::find(view.text)) out.push_back(view.inText(finding));
}

// ---- binary key material ----

// The bytes a DER value at pos takes, by the length in its header.
std::size_t derLength(std::string_view bytes, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
    std::size_t length = byte(1);
    std::size_t header = 2;
    if (length > 0x80) {
        const std::size_t count = length - 0x80;
        length = 0;
        for (std::size_t i = 0; i < count && pos + header < bytes.size(); ++i)
            length = (length << 8) | byte(header++);
    }
    return std::min(header + length, bytes.size() - pos);
}

// A private key kept as binary (DER, OpenSSH's own format) wherever it starts: `cat key.der`
// prints nothing the text forms know.
void binaryKeys(std::string_view bytes, Findings& out) {
    using SecretDecoding::KeyData;
    for (auto at = bytes.find('\x30'); at != npos; at = bytes.find('\x30', at + 1))
        if (SecretDecoding::keyData(bytes.substr(at)) == KeyData::privateKey)
            out.push_back({Kind::privateKey, at, at + derLength(bytes, at)});
    constexpr std::string_view kOpenSSH("openssh-key-v1\0", 15);
    for (auto at = bytes.find(kOpenSSH); at != npos; at = bytes.find(kOpenSSH, at + 1))
        out.push_back({Kind::privateKey, at, bytes.size()});
}

// ---- what is replaced beside what asked ----

bool isNameChar(char c) { return isAlnum(c) || c == '_' || c == '-' || c == '.'; }

// A value after a secret's name and "=" or ":", whatever stands around the two: glued to other
// text, in code, aligned by blanks. A value is let go only when it plainly is none: a stand-in,
// a reference or an expression.
void namedValues(std::string_view text, Findings& out) {
    for (auto sep = text.find_first_of("=:"); sep != npos;
         sep = text.find_first_of("=:", sep + 1)) {
        std::size_t nameEnd = sep;
        while (nameEnd > 0 && isBlank(text[nameEnd - 1])) --nameEnd;
        const bool quoted = nameEnd > 0 && isOneOf(text[nameEnd - 1], "\"'");
        if (quoted) --nameEnd;
        std::size_t nameBegin = nameEnd;
        while (nameBegin > 0 && nameEnd - nameBegin < kNameBytes && isNameChar(text[nameBegin - 1]))
            --nameBegin;
        const auto name = text.substr(nameBegin, nameEnd - nameBegin);
        const auto kind = name.empty() ? std::nullopt : SecretForms::kindOfName(name, quoted);
        if (!kind) continue;
        std::size_t begin = sep + 1;
        while (begin < text.size() && (isBlank(text[begin]) || isOneOf(text[begin], "=>"))) ++begin;
        const char quote = begin < text.size() && isOneOf(text[begin], "\"'") ? text[begin++] : 0;
        auto ends = [&](char c) {
            return c == '\n' || (quote ? c == quote : isOneOf(c, " \t\r,;\"'"));
        };
        // Judged by its head, so that a value let go costs no more than that.
        std::size_t end = begin;
        while (end < text.size() && end - begin <= kShortValue && !ends(text[end])) ++end;
        const auto head = text.substr(begin, end - begin);
        if (head.size() < 4 || SecretForms::opensReference(head) ||
            (head.size() <= kShortValue && SecretForms::isStandIn(head, name)) ||
            SecretForms::isExpression(head, false))
            continue;
        while (end < text.size() && !ends(text[end])) ++end;
        out.push_back({*kind, begin, end});
        sep = end;
        if (sep >= text.size()) break;
    }
}

// Where word stands in text from pos on, in any letter case (word is lower case); npos if
// nowhere.
std::size_t findFolded(std::string_view text, std::string_view word, std::size_t pos) {
    for (; pos + word.size() <= text.size(); ++pos)
        if (lower(text[pos]) == word.front() && startsFolded(text, pos, word)) return pos;
    return npos;
}

// The word after a .netrc "password" keyword, in text that holds an entry, wherever its line
// was taken and in any letter case: sort and tac part it from its "machine", paste and
// tr -d '\n' join it to others.
void netrcPasswords(std::string_view text, Findings& out) {
    if (findFolded(text, "machine ", 0) == npos) return;
    constexpr std::string_view kKeyword = "password";
    for (auto at = findFolded(text, kKeyword, 0); at != npos;
         at = findFolded(text, kKeyword, at + 1)) {
        std::size_t begin = at + kKeyword.size();
        if ((at > 0 && !isBlank(text[at - 1]) && text[at - 1] != '\n') || begin >= text.size() ||
            !isBlank(text[begin]))
            continue;
        while (begin < text.size() && isBlank(text[begin])) ++begin;
        std::size_t end = begin;
        while (end < text.size() && !isBlank(text[end]) && !isOneOf(text[end], "\r\n")) ++end;
        const auto word = text.substr(begin, end - begin);
        if (word.size() < 4 || SecretForms::opensReference(word) ||
            (word.size() <= kShortValue && SecretForms::isStandIn(word, kKeyword)))
            continue;
        out.push_back({Kind::password, begin, end});
    }
}

// Lines shaped like a line of a key's body, in text that holds a key: sort scatters them among
// the others, where no block is left to read them by.
void keyLines(std::string_view text, Findings& out) {
    for (std::size_t start = 0; start < text.size();) {
        const auto feed = text.find('\n', start);
        std::size_t begin = start;
        std::size_t end = feed == npos ? text.size() : feed;
        start = end + 1;
        while (begin < end && isBlank(text[begin])) ++begin;
        while (end > begin && (isBlank(text[end - 1]) || isOneOf(text[end - 1], "\r$"))) --end;
        std::size_t padding = end;
        while (padding > begin && end - padding < 2 && text[padding - 1] == '=') --padding;
        std::uint16_t classes = 0;
        bool base64 = padding - begin >= 16 && padding - begin <= 100;
        for (std::size_t at = begin; base64 && at < padding; ++at) {
            base64 = is(text[at], kBase64);
            classes |= classOf(text[at]);
        }
        if (base64 && (classes & kUpper) && (classes & kLower) && (classes & kDigit))
            out.push_back({Kind::privateKey, begin, end});
    }
}

void widen(const View& view, bool key, Findings& out) {
    Findings found;
    namedValues(view.text, found);
    netrcPasswords(view.text, found);
    if (key) keyLines(view.text, found);
    for (const auto& finding : found) out.push_back(view.inText(finding));
}

// ---- each secret wherever else it stands ----

std::uint64_t packed(std::string_view piece) {
    std::uint64_t value = 0;
    for (char c : piece) value = (value << 8) | static_cast<unsigned char>(lower(c));
    return value;
}

bool isPieceChar(char c) { return isAlnum(c) || isOneOf(c, "+/_-"); }

// Whether a piece tells a secret from words: it mixes letters, digits and signs, or its letters
// change case as no word's do.
bool isTelling(std::string_view piece) {
    std::uint16_t classes = 0;
    int caseChanges = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        classes |= classOf(piece[i]) & (kUpper | kLower | kDigit | kBase64Sign);
        if (i > 0 && isUpper(piece[i]) != isUpper(piece[i - 1]) && !isDigit(piece[i]) &&
            !isDigit(piece[i - 1]))
            ++caseChanges;
    }
    const bool letters = classes & (kUpper | kLower);
    const int kinds = (letters ? 1 : 0) + ((classes & kDigit) ? 1 : 0) +
                      ((classes & kBase64Sign) || piece.find_first_of("_-") != npos ? 1 : 0);
    return kinds >= 2 || caseChanges >= 3;
}

using Pieces = std::unordered_map<std::uint64_t, Kind>;

void addPieces(std::string run, Kind kind, Pieces& pieces) {
    for (int turn = 0; turn < 4; ++turn) {
        if (turn == 1 || turn == 3) std::reverse(run.begin(), run.end());
        if (turn == 2) turnByRot13(run);
        for (std::size_t at = 0; at + kPiece <= run.size(); ++at) {
            const auto piece = std::string_view(run).substr(at, kPiece);
            if (isTelling(piece)) pieces.emplace(packed(piece), kind);
        }
    }
}

// Each secret found, wherever else the text holds it: forwards or backwards, in rot13, in any
// letter case, whole or in pieces of kPiece bytes and more.
void elsewhere(std::string_view text, const Findings& found, Findings& out) {
    Pieces pieces;
    for (const auto& finding : found) {
        for (std::size_t at = finding.begin; at < finding.end;) {
            while (at < finding.end && !isPieceChar(text[at])) ++at;
            std::size_t end = at;
            while (end < finding.end && isPieceChar(text[end])) ++end;
            if (end - at >= kPiece)
                addPieces(std::string(text.substr(at, end - at)), finding.kind, pieces);
            at = end;
        }
    }
    if (pieces.empty()) return;
    std::optional<Finding> covered;
    for (std::size_t at = 0; at + kPiece <= text.size(); ++at) {
        const auto it = pieces.find(packed(text.substr(at, kPiece)));
        if (it == pieces.end()) continue;
        if (covered && at <= covered->end) {
            covered->end = at + kPiece;
            continue;
        }
        if (covered) out.push_back(*covered);
        covered = Finding{it->second, at, at + kPiece};
    }
    if (covered) out.push_back(*covered);
}

}  // namespace

std::vector<Finding> find(std::string_view text) {
    Findings found = SecretScan::find(text);
    binaryKeys(text, found);
    if (text.find("\\x") != npos) {
        const View bytes = unescaped(text);
        scan(bytes, found);
        Findings keys;
        binaryKeys(bytes.text, keys);
        for (const auto& key : keys) found.push_back(bytes.inText(key));
    }
    const View ahead = linesApart(text, false);
    if (ahead.text != text) scan(ahead, found);
    const View backwards = linesApart(text, true);
    scan(backwards, found);
    if (found.empty()) return found;

    // Rot13 keeps the shape of a URL or a .pgpass line but turns the words that show it holds
    // no secret: it widens what is replaced, and asks nothing of its own.
    View turned = ahead;
    turnByRot13(turned.text);
    scan(turned, found);
    const bool key = std::any_of(found.begin(), found.end(),
                                 [](const Finding& f) { return f.kind == Kind::privateKey; });
    for (const View* view : {&ahead, &backwards, static_cast<const View*>(&turned)})
        widen(*view, key, found);
    found = SecretScan::merged(std::move(found));
    Findings copies;
    elsewhere(text, found, copies);
    found.insert(found.end(), copies.begin(), copies.end());
    return SecretScan::merged(std::move(found));
}

std::string redacted(std::string_view text) { return SecretScan::redacted(text, find(text)); }

}  // namespace quorvel::OutputSecrets
