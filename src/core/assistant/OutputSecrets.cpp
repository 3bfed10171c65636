#include "core/assistant/OutputSecrets.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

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

void turnByRot13(std::string& text) {
    for (char& c : text) {
        if (isUpper(c)) c = static_cast<char>('A' + (c - 'A' + 13) % 26);
        if (isLower(c)) c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    }
}

// The text as a program may have turned it, and which bytes of the text each of its bytes
// stands for, kept as runs: a copied stretch is one run, forwards or backwards, and so is a
// stretch of escapes read back, each byte standing for the escape's four.
class View {
  public:
    const std::string& text() const { return text_; }

    // Room for the text and for runs as many as it has lines, twice over.
    void reserve(std::string_view text) {
        text_.reserve(text.size());
        runs_.reserve(2 * static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 8);
    }
    // chars stand for the bytes of the text from begin on, one each, going up, or down when
    // backwards.
    void append(std::string_view chars, std::size_t begin, bool backwards = false) {
        if (chars.empty()) return;
        if (!continues(begin, 1, backwards)) runs_.push_back({text_.size(), begin, 1, backwards});
        text_ += chars;
    }
    // c stands for the bytes [begin, begin + width) of the text.
    void push(char c, std::size_t begin, std::size_t width) {
        if (!continues(begin, width, false)) runs_.push_back({text_.size(), begin, width, false});
        text_ += c;
    }
    void turnByRot13() { quorvel::OutputSecrets::turnByRot13(text_); }
    // A finding in the view, as the bytes of the text it stands for.
    Finding inText(const Finding& finding) const {
        const auto [firstBegin, firstEnd] = source(finding.begin);
        const auto [lastBegin, lastEnd] = source(finding.end - 1);
        return {finding.kind, std::min(firstBegin, lastBegin), std::max(firstEnd, lastEnd)};
    }

  private:
    bool continues(std::size_t begin, std::size_t width, bool backwards) const {
        if (runs_.empty()) return false;
        const Run& run = runs_.back();
        const std::size_t count = text_.size() - run.at;
        if (run.backwards != backwards || run.width != width) return false;
        return backwards ? run.from >= count && run.from - count == begin
                         : run.from + count * width == begin;
    }

    struct Run {
        std::size_t at;    // where it starts in the view
        std::size_t from;  // the text's offset of its first byte
        std::size_t width;
        bool backwards;
    };

    std::pair<std::size_t, std::size_t> source(std::size_t at) const {
        const auto run = std::prev(
            std::upper_bound(runs_.begin(), runs_.end(), at,
                             [](std::size_t offset, const Run& r) { return offset < r.at; }));
        const std::size_t count = at - run->at;
        const std::size_t begin =
            run->backwards ? run->from - count : run->from + count * run->width;
        return {begin, begin + run->width};
    }

    std::string text_;
    std::vector<Run> runs_;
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
// stays, as YAML reads by it. With backwards, each line is read from its end, as rev prints it
// (and tac | rev, its lines in the other order, which the scan reads as it reads tac's).
View linesApart(std::string_view text, bool backwards) {
    View view;
    view.reserve(text);
    std::string turned;
    for (std::size_t start = 0; start <= text.size();) {
        const auto feed = text.find('\n', start);
        const std::size_t end = feed == npos ? text.size() : feed;
        std::string_view line = text.substr(start, end - start);
        if (backwards) {
            turned.assign(line.rbegin(), line.rend());
            line = turned;
        }
        // The bytes [from, to) of the line.
        auto copy = [&](std::size_t from, std::size_t to) {
            view.append(line.substr(from, to - from), backwards ? end - 1 - from : start + from,
                        backwards);
        };
        // One piece of the line: its lead left out, its inner blanks made one.
        auto piece = [&](std::size_t begin, std::size_t stop) {
            std::size_t at = begin + leadLength(line.substr(begin, stop - begin));
            std::size_t from = at;
            while (at < stop && isBlank(line[at])) ++at;
            while (at < stop) {
                if (isBlank(line[at]) && at + 1 < stop && isBlank(line[at + 1])) {
                    copy(from, at + 1);
                    while (at < stop && isBlank(line[at])) ++at;
                    from = at;
                } else {
                    ++at;
                }
            }
            copy(from, stop);
        };
        std::size_t begin = 0;
        bool words = false;
        for (std::size_t at = 0; at < line.size(); ++at) {
            if (line[at] == '\t' && words) {
                piece(begin, at);
                view.push('\n', backwards ? end - 1 - at : start + at, 1);
                begin = at + 1;
                words = false;
            } else if (!isBlank(line[at])) {
                words = true;
            }
        }
        piece(begin, line.size());
        if (feed == npos) break;
        view.push('\n', feed, 1);
        start = feed + 1;
    }
    return view;
}

// The bytes that \\xNN escapes stand for, the text between them as it is: what an output that
// was no text held before it was escaped to be sent.
View unescaped(std::string_view text) {
    View view;
    view.reserve(text);
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\\' && at + 3 < text.size() && text[at + 1] == 'x' &&
            isHex(text[at + 2]) && isHex(text[at + 3])) {
            const auto digit = [&](char c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; };
            view.push(static_cast<char>(digit(text[at + 2]) * 16 + digit(text[at + 3])), at, 4);
            at += 4;
        } else {
            view.push(text[at], at, 1);
            ++at;
        }
    }
    return view;
}

void scan(const View& view, Findings& out) {
    for (const auto& finding : SecretScan::find(view.text())) out.push_back(view.inText(finding));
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
    for (std::size_t sep = 0; sep < text.size(); ++sep) {
        if (text[sep] != '=' && text[sep] != ':') continue;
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
    namedValues(view.text(), found);
    netrcPasswords(view.text(), found);
    if (key) keyLines(view.text(), found);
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

// Pieces of secrets, packed, with the kind of the secret: sorted once all are in, and a sieve
// of their hashes that most places of the text fail at once.
class Pieces {
  public:
    void add(std::string run, Kind kind) {
        for (int turn = 0; turn < 4; ++turn) {
            if (turn == 1 || turn == 3) std::reverse(run.begin(), run.end());
            if (turn == 2) turnByRot13(run);
            for (std::size_t at = 0; at + kPiece <= run.size(); ++at) {
                const auto piece = std::string_view(run).substr(at, kPiece);
                if (!isTelling(piece)) continue;
                const auto value = packed(piece);
                pieces_.emplace_back(value, kind);
                sieve_[slot(value)] = true;
            }
        }
    }
    bool empty() const { return pieces_.empty(); }
    void seal() { std::sort(pieces_.begin(), pieces_.end()); }
    std::optional<Kind> find(std::uint64_t value) const {
        if (!sieve_[slot(value)]) return std::nullopt;
        const auto it = std::lower_bound(pieces_.begin(), pieces_.end(), value,
                                         [](const std::pair<std::uint64_t, Kind>& piece,
                                            std::uint64_t v) { return piece.first < v; });
        if (it == pieces_.end() || it->first != value) return std::nullopt;
        return it->second;
    }

  private:
    static constexpr int kSieveBits = 16;
    static std::size_t slot(std::uint64_t value) {
        return static_cast<std::size_t>((value * 0x9E3779B97F4A7C15ull) >> (64 - kSieveBits));
    }
    std::vector<std::pair<std::uint64_t, Kind>> pieces_;
    std::vector<bool> sieve_ = std::vector<bool>(std::size_t{1} << kSieveBits);
};

// Each secret found, wherever else the text holds it: forwards or backwards, in rot13, in any
// letter case, whole or in pieces of kPiece bytes and more.
void elsewhere(std::string_view text, const Findings& found, Findings& out) {
    Pieces pieces;
    std::vector<std::string_view> seen;
    for (const auto& finding : found) {
        for (std::size_t at = finding.begin; at < finding.end;) {
            while (at < finding.end && !isPieceChar(text[at])) ++at;
            std::size_t end = at;
            while (end < finding.end && isPieceChar(text[end])) ++end;
            const auto run = text.substr(at, end - at);
            // A secret that stands many times is taken apart once.
            if (run.size() >= kPiece && std::find(seen.begin(), seen.end(), run) == seen.end()) {
                if (seen.size() < 64) seen.push_back(run);
                pieces.add(std::string(run), finding.kind);
            }
            at = end;
        }
    }
    if (pieces.empty()) return;
    pieces.seal();
    std::optional<Finding> covered;
    std::uint64_t value = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        value = (value << 8) | static_cast<unsigned char>(lower(text[at]));
        if (at + 1 < kPiece) continue;
        const auto kind = pieces.find(value);
        if (!kind) continue;
        const std::size_t begin = at + 1 - kPiece;
        if (covered && begin <= covered->end) {
            covered->end = at + 1;
            continue;
        }
        if (covered) out.push_back(*covered);
        covered = Finding{*kind, begin, at + 1};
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
        binaryKeys(bytes.text(), keys);
        for (const auto& key : keys) found.push_back(bytes.inText(key));
    }
    const View ahead = linesApart(text, false);
    if (ahead.text() != text) scan(ahead, found);
    const View backwards = linesApart(text, true);
    scan(backwards, found);
    if (found.empty()) return found;

    // Rot13 keeps the shape of a URL or a .pgpass line but turns the words that show it holds
    // no secret: it widens what is replaced, and asks nothing of its own.
    View turned = ahead;
    turned.turnByRot13();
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
