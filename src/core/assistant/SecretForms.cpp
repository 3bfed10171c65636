#include "core/assistant/SecretForms.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "core/assistant/SecretScanChars.h"

namespace quorvel::SecretForms {

namespace {

using namespace SecretScanChars;

constexpr auto npos = std::string_view::npos;

// ---- token forms ----

bool isUpperAlnum(char c) { return isUpper(c) || isDigit(c); }
bool isAlnumChar(char c) { return isAlnum(c); }
bool isUrlChar(char c) { return isBase64Url(c); }
bool isAlnumOrUnderscore(char c) { return isAlnum(c) || c == '_'; }
bool isAlnumOrDash(char c) { return isAlnum(c) || c == '-'; }
bool isHexChar(char c) { return isHex(c); }
bool isUrlOrDot(char c) { return isBase64Url(c) || c == '.'; }

struct TokenForm {
    std::string_view prefix;
    bool (*tail)(char);
    // The tail's bytes as a bracket expression of a POSIX regular expression.
    std::string_view tailPattern;
    std::size_t least;
    std::size_t most;
    Kind kind;
};

constexpr std::size_t kAny = npos;

// A longer prefix comes before a shorter one that opens it.
const TokenForm kTokenForms[] = {
    {"AKIA", isUpperAlnum, "[A-Z0-9]", 16, 16, Kind::cloudAccessKey},
    {"ASIA", isUpperAlnum, "[A-Z0-9]", 16, 16, Kind::cloudAccessKey},
    {"ABIA", isUpperAlnum, "[A-Z0-9]", 16, 16, Kind::cloudAccessKey},
    {"ACCA", isUpperAlnum, "[A-Z0-9]", 16, 16, Kind::cloudAccessKey},
    {"AIza", isUrlChar, "[A-Za-z0-9_-]", 35, 35, Kind::cloudAccessKey},
    {"AGE-SECRET-KEY-1", isUpperAlnum, "[A-Z0-9]", 40, kAny, Kind::privateKey},
    {"sk-ant-", isUrlChar, "[A-Za-z0-9_-]", 20, kAny, Kind::anthropicKey},
    {"sk-proj-", isUrlChar, "[A-Za-z0-9_-]", 20, kAny, Kind::secret},
    {"sk-", isUrlChar, "[A-Za-z0-9_-]", 40, kAny, Kind::secret},
    {"sk_live_", isAlnumChar, "[A-Za-z0-9]", 16, kAny, Kind::secret},
    {"sk_test_", isAlnumChar, "[A-Za-z0-9]", 16, kAny, Kind::secret},
    {"rk_live_", isAlnumChar, "[A-Za-z0-9]", 16, kAny, Kind::secret},
    {"rk_test_", isAlnumChar, "[A-Za-z0-9]", 16, kAny, Kind::secret},
    {"whsec_", isAlnumChar, "[A-Za-z0-9]", 24, kAny, Kind::secret},
    {"SG.", isUrlOrDot, "[A-Za-z0-9_.-]", 60, kAny, Kind::secret},
    {"ghp_", isAlnumChar, "[A-Za-z0-9]", 30, kAny, Kind::accessToken},
    {"gho_", isAlnumChar, "[A-Za-z0-9]", 30, kAny, Kind::accessToken},
    {"ghu_", isAlnumChar, "[A-Za-z0-9]", 30, kAny, Kind::accessToken},
    {"ghs_", isAlnumChar, "[A-Za-z0-9]", 30, kAny, Kind::accessToken},
    {"ghr_", isAlnumChar, "[A-Za-z0-9]", 30, kAny, Kind::accessToken},
    {"github_pat_", isAlnumOrUnderscore, "[A-Za-z0-9_]", 22, kAny, Kind::accessToken},
    {"glpat-", isUrlChar, "[A-Za-z0-9_-]", 20, kAny, Kind::accessToken},
    {"xoxb-", isAlnumOrDash, "[A-Za-z0-9-]", 10, kAny, Kind::accessToken},
    {"xoxp-", isAlnumOrDash, "[A-Za-z0-9-]", 10, kAny, Kind::accessToken},
    {"xoxa-", isAlnumOrDash, "[A-Za-z0-9-]", 10, kAny, Kind::accessToken},
    {"xoxr-", isAlnumOrDash, "[A-Za-z0-9-]", 10, kAny, Kind::accessToken},
    {"xoxs-", isAlnumOrDash, "[A-Za-z0-9-]", 10, kAny, Kind::accessToken},
    {"npm_", isAlnumChar, "[A-Za-z0-9]", 36, 36, Kind::accessToken},
    {"pypi-AgEIcHlwaS5vcmc", isUrlChar, "[A-Za-z0-9_-]", 50, kAny, Kind::accessToken},
    {"hf_", isAlnumChar, "[A-Za-z0-9]", 30, kAny, Kind::accessToken},
    {"dop_v1_", isHexChar, "[A-Fa-f0-9]", 64, 64, Kind::accessToken},
    {"ya29.", isUrlChar, "[A-Za-z0-9_-]", 20, kAny, Kind::accessToken},
};

// ---- names ----

// How the name of a setting that holds a secret ends, its letters and digits in lower case.
constexpr std::string_view kPasswordEndings[] = {"password", "passwd", "passphrase"};
// The access key's id is read as the key is: lower-cased, it has no form of its own left.
constexpr std::string_view kCloudEndings[] = {"secretaccesskey", "accesskeyid"};
constexpr std::string_view kTokenEndings[] = {"token"};
constexpr std::string_view kListingTokens[] = {"nexttoken", "pagetoken", "continuationtoken"};
constexpr std::string_view kSecretEndings[] = {
    "secret",     "apikey",      "accesskey",     "secretkey", "privatekey",
    "authkey",    "signingkey",  "encryptionkey", "masterkey", "sessionkey",
    "credential", "credentials", "secretkeybase"};

// The letters and digits of a name, in lower case, and its last word.
struct FoldedName {
    std::array<char, 128> letters;
    std::size_t size = 0;
    std::size_t lastWord = 0;  // where the last word starts in letters

    explicit FoldedName(std::string_view name) {
        for (std::size_t i = 0; i < name.size() && size < letters.size(); ++i) {
            const char c = name[i];
            if (!isAlnum(c)) {
                lastWord = size;
                continue;
            }
            // A capital after a small letter starts a word: clientSecret, dbPass.
            if (isUpper(c) && i > 0 && isLower(name[i - 1])) lastWord = size;
            letters[size++] = lower(c);
        }
    }
    std::string_view text() const { return {letters.data(), size}; }
    std::string_view last() const { return text().substr(lastWord); }
    bool endsWith(std::span<const std::string_view> tails) const {
        return std::any_of(tails.begin(), tails.end(),
                           [&](std::string_view tail) { return text().ends_with(tail); });
    }
};

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> heads) {
    return std::any_of(heads.begin(), heads.end(),
                       [&](std::string_view head) { return text.starts_with(head); });
}

// your-api-key-here, <token>, sk-..., os.environ, ENV.fetch: read in one pass, each byte
// against the few words that start with it.
bool holdsPlaceholder(std::string_view folded) {
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto rest = folded.substr(i);
        switch (folded[i]) {
            case 'y':
                if (rest.starts_with("your")) return true;
                break;
            case 'c':
                if (rest.starts_with("changeme") || rest.starts_with("change-me") ||
                    rest.starts_with("change_me"))
                    return true;
                break;
            case 'r':
                if (rest.starts_with("replace")) return true;
                break;
            case 'p':
                if (rest.starts_with("placeholder")) return true;
                break;
            case 'h':
                if (i > 0 && isOneOf(folded[i - 1], "_- ") && rest.starts_with("here")) return true;
                break;
            case '.':
                if (rest.starts_with("...")) return true;
                break;
            case '\xe2':
                if (rest.starts_with("\xe2\x80\xa6")) return true;  // …
                break;
            case 'x':
                if (rest.starts_with("xxxx")) return true;
                break;
            case '*':
                if (rest.starts_with("****")) return true;
                break;
            case '<':
                return true;
            case '%':
                if (rest.starts_with("%s")) return true;
                break;
            case '{':
                if (rest.starts_with("{}") || rest.starts_with("{0}") || rest.starts_with("{1}"))
                    return true;
                break;
            case 'e':
                if (rest.starts_with("environ") || rest.starts_with("env.") ||
                    rest.starts_with("env["))
                    return true;
                break;
            case 'g':
                if (rest.starts_with("getenv")) return true;
                break;
            default:
                break;
        }
    }
    return false;
}

bool isIdentifierChar(char c) { return isAlnum(c) || c == '_'; }

// A name in code, not a value: self.password, settings.SECRET_KEY, _ffi.NULL; and
// password=password, cache_token = current_token, self.key_password = key_password.
bool refersToName(std::string_view value, std::string_view name) {
    if (isDigit(value.front()) || value.front() == '.' || value.back() == '.') return false;
    for (char c : value)
        if (!isIdentifierChar(c) && c != '.') return false;
    if (value.find('.') != npos) return value.find("..") == npos;
    const FoldedName own(value);
    const FoldedName named(name.substr(name.rfind('.') == npos ? 0 : name.rfind('.') + 1));
    return own.text() == named.text() || (own.last() == named.last() && own.lastWord > 0);
}

bool opensWith(std::string_view text, std::size_t pos, std::string_view prefix) {
    if (text.size() - pos < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (text[pos + i] != prefix[i]) return false;
    return true;
}

// The forms that open with c, in the table's order.
std::pair<const TokenForm*, const TokenForm*> formsOpeningWith(char c) {
    static const auto kIndex = [] {
        std::array<std::pair<std::uint8_t, std::uint8_t>, 256> index{};
        for (std::size_t i = std::size(kTokenForms); i-- > 0;) {
            auto& range = index[static_cast<unsigned char>(kTokenForms[i].prefix.front())];
            if (range.second == 0) range.second = static_cast<std::uint8_t>(i + 1);
            range.first = static_cast<std::uint8_t>(i);
        }
        return index;
    }();
    const auto [first, last] = kIndex[static_cast<unsigned char>(c)];
    return {kTokenForms + first, kTokenForms + last};
}

}  // namespace

std::optional<Match> tokenAt(std::string_view text, std::size_t pos) {
    const auto [first, last] = formsOpeningWith(text[pos]);
    for (const auto* it = first; it < last; ++it) {
        const auto& form = *it;
        if (form.prefix.front() != text[pos] || !opensWith(text, pos, form.prefix)) continue;
        std::size_t end = pos + form.prefix.size();
        while (end < text.size() && form.tail(text[end])) ++end;
        const std::size_t tail = end - pos - form.prefix.size();
        // A fixed-length form must stand alone, not open a longer word.
        const bool bounded = form.most == kAny || end == text.size() || !isAlnum(text[end]);
        if (tail >= form.least && tail <= form.most && bounded) return Match{form.kind, end};
    }
    return std::nullopt;
}

std::vector<TokenShape> tokenShapes() {
    std::vector<TokenShape> shapes;
    for (const auto& form : kTokenForms)
        shapes.push_back({form.prefix, form.tailPattern, form.least, form.most});
    return shapes;
}

std::vector<std::string_view> secretNameEndings() {
    std::vector<std::string_view> endings{"pass"};
    for (const auto& list : {std::span<const std::string_view>(kPasswordEndings),
                             std::span<const std::string_view>(kCloudEndings),
                             std::span<const std::string_view>(kTokenEndings),
                             std::span<const std::string_view>(kSecretEndings)})
        endings.insert(endings.end(), list.begin(), list.end());
    return endings;
}

std::optional<Kind> kindOfName(std::string_view name, bool quoted) {
    // Every secret name ends in one of these letters: most names are let go at once.
    std::size_t last = name.size();
    while (last > 0 && !isAlnum(name[last - 1])) --last;
    if (last == 0 || !isOneOf(lower(name[last - 1]), "destnylh")) return std::nullopt;
    const FoldedName folded(name);
    if (folded.endsWith(kPasswordEndings) || folded.last() == "pass") return Kind::password;
    if (folded.endsWith(kCloudEndings) ||
        (folded.text().ends_with("sessiontoken") && folded.text().find("aws") != npos))
        return Kind::cloudAccessKey;
    // Paging through a listing hands out tokens that open nothing.
    if (folded.endsWith(kListingTokens)) return std::nullopt;
    if (folded.endsWith(kTokenEndings)) return Kind::accessToken;
    if (folded.endsWith(kSecretEndings)) return Kind::secret;
    if (quoted && folded.text() == "auth") return Kind::password;
    return std::nullopt;
}

bool opensReference(std::string_view rest) {
    // A format's directive too: %s, %(name)s.
    if (rest.size() >= 2 && rest[0] == '%' && (isLower(rest[1]) || rest[1] == '(')) return true;
    return startsWithAny(rest, {"$", "\\$", "{{", "{%", "<", "[redacted"});
}

bool isExpression(std::string_view head, bool endsStatement) {
    if (endsStatement || head.empty() || isOneOf(head.front(), "([{:")) return true;
    // One pass for scopes (::, ->), operators between blanks and brackets closed unopened.
    int depth = 0;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const auto rest = head.substr(i);
        switch (head[i]) {
            case ':':
            case '|':
            case '&':
                if (rest.size() > 1 && rest[1] == rest[0]) return true;
                break;
            case '-':
                if (rest.starts_with("->")) return true;
                break;
            case ' ':
                if (rest.size() > 2 && isOneOf(rest[1], "+?oai") &&
                    (rest.starts_with(" + ") || rest.starts_with(" ? ") ||
                     rest.starts_with(" or ") || rest.starts_with(" and ") ||
                     rest.starts_with(" if ")))
                    return true;
                break;
            case '(':
            case '[':
            case '{':
                ++depth;
                break;
            case ')':
            case ']':
            case '}':
                if (--depth < 0) return true;
                break;
            default:
                break;
        }
    }
    std::size_t name = 0;
    bool dotted = false;
    bool lower = false;
    while (name < head.size() && (isIdentifierChar(head[name]) || head[name] == '.')) {
        dotted |= head[name] == '.';
        lower |= isLower(head[name++]);
    }
    if (name == 0 || isDigit(head.front()) || head.front() == '.') return false;
    // A call, a subscript; an attribute or a constant (NLA_EXACT_LEN) passed on in a list.
    if (name == head.size()) return false;
    const bool constant = !lower && head.substr(0, name).find('_') != npos;
    return head[name] == '(' || head[name] == '[' ||
           ((dotted || constant) && isOneOf(head[name], ",);"));
}

bool isProse(std::string_view head) {
    int words = 0;
    int plainWords = 0;
    std::size_t at = 0;
    while (at < head.size()) {
        while (at < head.size() && isBlank(head[at])) ++at;
        const std::size_t begin = at;
        while (at < head.size() && !isBlank(head[at])) ++at;
        if (at == begin) break;
        auto word = head.substr(begin, at - begin);
        ++words;
        while (!word.empty() && isOneOf(word.back(), ",.;:!?)")) word.remove_suffix(1);
        // Words of a sentence: "the", "on", "Keep", not "Ab3x9" nor "PKCS12".
        const bool plain = word.size() >= 2 && std::all_of(word.begin() + 1, word.end(), isLower) &&
                           (isLower(word.front()) || isUpper(word.front()));
        plainWords += plain ? 1 : 0;
    }
    // Two words of small letters are a list of settings too: "passwd: files systemd".
    return (words >= 3 && plainWords * 2 >= words) || (words == 2 && plainWords == 2);
}

bool isStandIn(std::string_view value, std::string_view name) {
    // A list's or a statement's punctuation after a word: `token,`, `secret = true;`.
    while (value.size() > 1 && isOneOf(value.back(), ",;")) value.remove_suffix(1);
    if (value.size() < 4) return true;
    if (std::all_of(value.begin(), value.end(), [&](char c) { return c == value.front(); }))
        return true;  // ****, xxxx
    std::array<char, kShortValue> buffer;
    const std::size_t size = std::min(value.size(), buffer.size());
    std::transform(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(size), buffer.begin(),
                   lower);
    const std::string_view folded(buffer.data(), size);
    static constexpr std::string_view kWords[] = {
        "null",    "none",     "nil",       "true",     "false",     "undefined", "redacted",
        "(null)",  "(none)",   "n/a",       "secret",   "password",  "passwd",    "token",
        "apikey",  "api_key",  "example",   "sample",   "test",      "testing",   "default",
        "value",   "string",   "bytes",     "integer",  "bool",      "boolean",   "number",
        "object",  "text",     "optional",  "required", "hidden",    "masked",    "sensitive",
        "empty",   "changeme", "change_me", "dummy",    "secretstr", "unknown",   "notset",
        "nullptr",
    };
    if (folded.size() <= 9 &&
        std::find(std::begin(kWords), std::end(kWords), folded) != std::end(kWords))
        return true;
    if (holdsPlaceholder(folded)) return true;
    // A metavariable of a help text or a template: --password=PASSWORD, YOUR_TOKEN.
    if (std::all_of(value.begin(), value.end(),
                    [](char c) { return isUpper(c) || isOneOf(c, "_-:"); }))
        return true;
    // A constant in code: 0x04.
    if (value.size() <= 10 && value.starts_with("0x") &&
        std::all_of(value.begin() + 2, value.end(), isHex))
        return true;
    // An attribute set from a variable: self.token = nextchar.
    if (name.find('.') != npos && std::all_of(value.begin(), value.end(), isIdentifierChar))
        return true;
    return refersToName(value, name);
}

std::optional<KeyMarker> keyMarkerAt(std::string_view text, std::size_t pos, std::size_t lineEnd) {
    std::size_t at = pos;
    while (at < lineEnd && text[at] == '-') ++at;
    if (at - pos < 4) return std::nullopt;
    if (at < lineEnd && text[at] == ' ') ++at;
    const std::size_t labelBegin = at;
    const std::size_t limit = std::min(lineEnd, labelBegin + 80);
    while (at < limit && text[at] != '-') ++at;
    std::size_t labelEnd = at;
    if (labelEnd > labelBegin && text[labelEnd - 1] == ' ') --labelEnd;
    std::size_t close = at;
    while (close < lineEnd && close - at < 5 && text[close] == '-') ++close;
    if (close - at < 4 || labelEnd <= labelBegin) return std::nullopt;

    std::array<char, 80> buffer;
    const std::size_t size = labelEnd - labelBegin;
    for (std::size_t i = 0; i < size; ++i) buffer[i] = lower(text[labelBegin + i]);
    const std::string_view label(buffer.data(), size);
    // As written, reversed by rev, and turned by rot13.
    struct Spelling {
        std::string_view begin, end, privateKey;
        bool reversed;
    };
    static constexpr Spelling kSpellings[] = {
        {"begin ", "end ", "private key", false},
        {" nigeb", " dne", "yek etavirp", true},
        {"ortva ", "raq ", "cevingr xrl", false},
    };
    for (const auto& spelling : kSpellings) {
        const auto opens = [&](std::string_view word) {
            return spelling.reversed ? label.ends_with(word) : label.starts_with(word);
        };
        const bool begins = opens(spelling.begin);
        if (!begins && !opens(spelling.end)) continue;
        return KeyMarker{begins ? MarkerSide::begin : MarkerSide::end,
                         label.find(spelling.privateKey) != npos, close};
    }
    return std::nullopt;
}

}  // namespace quorvel::SecretForms

namespace quorvel::SecretForms {

namespace {

using namespace SecretScanChars;
using Span = std::pair<std::size_t, std::size_t>;

// A line of a .netrc entry: keyword and value pairs, one of them maybe the password. An entry
// opens with "machine" or "default"; its further lines count only inside one. Read word by
// word, so a line that is no entry costs its first word only.
std::optional<Span> netrcPassword(std::string_view text, std::size_t start, std::size_t end,
                                  bool& inEntry) {
    static constexpr std::string_view kKeywords[] = {"machine", "login", "password", "account"};
    std::size_t at = start;
    auto nextWord = [&]() -> std::optional<Span> {
        while (at < end && (isBlank(text[at]) || text[at] == '\r')) ++at;
        const std::size_t from = at;
        while (at < end && !isBlank(text[at]) && text[at] != '\r') ++at;
        if (at == from) return std::nullopt;
        return Span{from, at};
    };
    std::optional<Span> password;
    bool opens = false;
    bool paired = false;
    while (const auto word = nextWord()) {
        const auto keyword = text.substr(word->first, word->second - word->first);
        opens |= keyword == "machine" || keyword == "default";
        if (keyword == "default") continue;
        if (std::find(std::begin(kKeywords), std::end(kKeywords), keyword) == std::end(kKeywords))
            return std::nullopt;
        const auto value = nextWord();
        if (!value) return std::nullopt;
        if (keyword == "password") password = value;
        paired = true;
    }
    inEntry = opens || (inEntry && paired);
    return inEntry ? password : std::nullopt;
}

// A line of colon-separated fields, the first few of them.
struct Fields {
    static constexpr std::size_t kMost = 8;
    std::array<Span, kMost> spans{};
    std::size_t count = 0;
    std::string_view text;

    Fields(std::string_view line, std::size_t start, std::size_t end) : text(line) {
        std::size_t from = start;
        for (std::size_t at = start; at <= end && count < kMost; ++at) {
            if (at + 1 < end && text[at] == '\\') {
                ++at;
                continue;
            }
            if (at == end || text[at] == ':') {
                spans[count++] = {from, std::min(at, end)};
                from = at + 1;
            }
        }
    }
    std::string_view operator[](std::size_t i) const {
        return text.substr(spans[i].first, spans[i].second - spans[i].first);
    }
};

// A password hash as /etc/shadow and htpasswd files keep it: name:$id$salt$hash.
std::optional<Span> passwordHash(const Fields& fields) {
    if (fields.count < 2) return std::nullopt;
    const auto hash = fields[1];
    if (hash.size() < 20 || hash.front() != '$' || std::count(hash.begin(), hash.end(), '$') < 3)
        return std::nullopt;
    // crypt(3) writes its hashes in these letters alone.
    if (!std::all_of(hash.begin(), hash.end(),
                     [](char c) { return isAlnum(c) || isOneOf(c, "./$=+-"); }))
        return std::nullopt;
    return fields.spans[1];
}

// A .pgpass line: host:port:database:user:password.
std::optional<Span> pgpassPassword(const Fields& fields, std::size_t end) {
    if (fields.count != 5 || fields.spans[4].second != end) return std::nullopt;
    const auto port = fields[1];
    const bool isPort =
        port == "*" || (!port.empty() && std::all_of(port.begin(), port.end(), isDigit));
    if (!isPort || fields[0].empty() || fields[3].empty()) return std::nullopt;
    return fields.spans[4];
}

bool meant(std::string_view value) {
    return !opensReference(value) && (value.size() > kShortValue || !isStandIn(value, "password"));
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> linePassword(std::string_view text,
                                                                std::size_t start, std::size_t end,
                                                                bool& netrcEntry) {
    if (end > start && text[end - 1] == '\r') --end;
    std::size_t first = start;
    while (first < end && isBlank(text[first])) ++first;
    // Empty lines may stand between an entry's lines.
    if (first == end) return std::nullopt;
    const bool wasInEntry = netrcEntry;
    netrcEntry = false;
    if (isOneOf(text[first], "mldpa")) {
        netrcEntry = wasInEntry;
        const auto found = netrcPassword(text, start, end, netrcEntry);
        if (found && meant(text.substr(found->first, found->second - found->first))) return found;
        if (found) return std::nullopt;
    }
    if (end - start > 1024 || text.substr(start, end - start).find(' ') != npos)
        return std::nullopt;
    const Fields fields(text, start, end);
    if (const auto hash = passwordHash(fields)) return hash;
    const auto found = pgpassPassword(fields, end);
    if (found && meant(text.substr(found->first, found->second - found->first))) return found;
    return std::nullopt;
}

}  // namespace quorvel::SecretForms
