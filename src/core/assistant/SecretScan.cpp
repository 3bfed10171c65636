#include "core/assistant/SecretScan.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/Translation.h"

namespace quorvel::SecretScan {

namespace {

using Findings = std::vector<Finding>;
constexpr auto npos = std::string_view::npos;

// How far one secret may reach, so that a cut or stray marker costs no more than this.
constexpr std::size_t kKeyBlockBytes = 64 * 1024;
constexpr std::size_t kValueBytes = 1024;
constexpr std::size_t kNameBytes = 96;
constexpr std::size_t kLeastValueBytes = 4;

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isAlnum(char c) { return isDigit(c) || isUpper(c) || isLower(c); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBase64(char c) { return isAlnum(c) || c == '+' || c == '/' || c == '='; }
bool isBase64Url(char c) { return isAlnum(c) || c == '-' || c == '_'; }
bool isUpperAlnum(char c) { return isUpper(c) || isDigit(c); }
bool isTokenChar(char c) {
    return isAlnum(c) || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' || c == '=' ||
           c == '-';
}
bool isOneOf(char c, std::string_view set) { return set.find(c) != npos; }
char lower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The start of pos's line, looking back at most reach bytes; npos when it lies further back.
std::size_t lineStart(std::string_view text, std::size_t pos, std::size_t reach) {
    const std::size_t from = pos > reach ? pos - reach : 0;
    for (std::size_t at = pos; at > from; --at)
        if (text[at - 1] == '\n') return at;
    return from == 0 ? 0 : npos;
}

std::size_t lineEnd(std::string_view text, std::size_t pos) {
    const auto feed = text.find('\n', pos);
    return feed == npos ? text.size() : feed;
}

// ---- private keys ----

// The label of a "-----BEGIN LABEL-----" or "-----END LABEL-----" marker at pos.
std::optional<std::string_view> markerLabel(std::string_view text, std::size_t pos,
                                            std::size_t prefix) {
    const std::size_t start = pos + prefix;
    const auto close = text.find(kDashes, start);
    if (close == npos || close - start > 64) return std::nullopt;
    const auto label = text.substr(start, close - start);
    if (label.find('\n') != npos) return std::nullopt;
    return label;
}

bool isPrivateLabel(std::string_view label) { return label.find("PRIVATE KEY") != npos; }

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> heads) {
    return std::any_of(heads.begin(), heads.end(),
                       [&](std::string_view head) { return text.starts_with(head); });
}

// A line of a key's body, as it shows when indented, quoted, prefixed as in a diff or a mail,
// or written with "\n" escapes: base64 and nothing else, or one of PEM's header lines.
enum class BodyLine { none, header, base64 };
BodyLine bodyLine(std::string_view line) {
    constexpr std::string_view kLead = " \t+-<>|#\"'";
    constexpr std::string_view kTrail = " \t\r\"',";
    std::size_t b = 0;
    while (b < line.size() && isOneOf(line[b], kLead)) ++b;
    std::size_t e = line.size();
    while (e > b && isOneOf(line[e - 1], kTrail)) --e;
    const auto body = line.substr(b, e - b);
    if (startsWithAny(body, {"Proc-Type:", "DEK-Info:", "Comment:"})) return BodyLine::header;
    if (body.size() < 8 && !body.ends_with('=')) return BodyLine::none;
    for (char c : body)
        if (!isBase64(c) && c != '\\') return BodyLine::none;
    return BodyLine::base64;
}

// The end of the key body that follows pos, the end of a line.
std::size_t bodyForward(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    bool afterHeader = false;
    const std::size_t limit = std::min(text.size(), pos + kKeyBlockBytes);
    while (end < limit) {
        const std::size_t next = end + 1;
        const std::size_t close = lineEnd(text, next);
        const auto kind = bodyLine(text.substr(next, close - next));
        // An encrypted key's headers stand apart from its base64 by one empty line.
        if (kind == BodyLine::none && !(afterHeader && close == next)) break;
        afterHeader = kind == BodyLine::header;
        end = close;
    }
    return end;
}

// The start of the key body that ends at the line before pos, a line start.
std::size_t bodyBackward(std::string_view text, std::size_t pos) {
    std::size_t start = pos;
    const std::size_t limit = pos > kKeyBlockBytes ? pos - kKeyBlockBytes : 0;
    while (start > limit) {
        const std::size_t previous = lineStart(text, start - 1, start - 1 - limit);
        if (previous == npos ||
            bodyLine(text.substr(previous, start - 1 - previous)) == BodyLine::none)
            break;
        start = previous;
    }
    return start;
}

std::vector<std::size_t> positions(std::string_view text, std::string_view marker) {
    std::vector<std::size_t> found;
    for (auto pos = text.find(marker); pos != npos; pos = text.find(marker, pos + 1))
        found.push_back(pos);
    return found;
}

// The first position at or after pos, or npos.
std::size_t nextOf(const std::vector<std::size_t>& sorted, std::size_t pos) {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), pos);
    return it == sorted.end() ? npos : *it;
}

void findKeyBlocks(std::string_view text, Findings& findings) {
    const auto begins = positions(text, kBegin);
    const auto ends = positions(text, kEnd);
    std::size_t covered = 0;
    for (const std::size_t pos : begins) {
        const auto label = markerLabel(text, pos, kBegin.size());
        if (pos < covered || !label || !isPrivateLabel(*label)) continue;
        const std::size_t body = pos + kBegin.size() + label->size() + kDashes.size();
        std::size_t end = npos;
        const std::size_t close = nextOf(ends, body);
        if (close != npos && close - body <= kKeyBlockBytes && close < nextOf(begins, body)) {
            const auto closeLabel = markerLabel(text, close, kEnd.size());
            if (closeLabel && isPrivateLabel(*closeLabel))
                end = close + kEnd.size() + closeLabel->size() + kDashes.size();
        }
        // Cut off before its end: the rest of its line and the body lines after it.
        if (end == npos) end = bodyForward(text, lineEnd(text, body));
        findings.push_back({Kind::privateKey, pos, end});
        covered = end;
    }
    // Cut off before its start: the body lines before its end. An end that closes a block
    // found above gives a finding inside it, which merging takes in.
    std::size_t start = 0;
    std::size_t scanned = 0;
    for (const std::size_t pos : ends) {
        const auto feed = text.substr(scanned, pos - scanned).rfind('\n');
        if (feed != npos) start = scanned + feed + 1;
        scanned = pos;
        const auto label = markerLabel(text, pos, kEnd.size());
        if (!label || !isPrivateLabel(*label)) continue;
        std::size_t begin = bodyBackward(text, start);
        // A key on one line, written with "\n" escapes, has its body just before the marker.
        if (begin == start) {
            std::size_t run = pos;
            while (run > start && pos - run < kKeyBlockBytes &&
                   (isBase64(text[run - 1]) || text[run - 1] == '\\'))
                --run;
            begin = pos - run >= 16 ? run : pos;
        }
        findings.push_back(
            {Kind::privateKey, begin, pos + kEnd.size() + label->size() + kDashes.size()});
    }
}

// An OpenSSH key's body starts with the base64 of "openssh-key-v1", header or not.
void findOpenSSHBodies(std::string_view text, Findings& findings) {
    constexpr std::string_view kMagic = "b3BlbnNzaC1rZXktdjE";
    std::size_t covered = 0;
    for (std::size_t pos = text.find(kMagic); pos != npos; pos = text.find(kMagic, pos + 1)) {
        if (pos < covered) continue;
        covered = bodyForward(text, lineEnd(text, pos));
        findings.push_back({Kind::privateKey, pos, covered});
    }
}

std::string decodedBase64(std::string_view text) {
    auto value = [](char c) -> int {
        if (isUpper(c)) return c - 'A';
        if (isLower(c)) return c - 'a' + 26;
        if (isDigit(c)) return c - '0' + 52;
        return c == '+' ? 62 : c == '/' ? 63 : -1;
    };
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0) break;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xff));
        }
    }
    return bytes;
}

// A PEM key kept as base64, as a kubeconfig's client-key-data or a Kubernetes secret holds it.
void findEncodedKeys(std::string_view text, Findings& findings) {
    constexpr std::string_view kEncodedBegin = "LS0tLS1CRUdJTi";  // "-----BEGIN"
    for (std::size_t pos = text.find(kEncodedBegin); pos != npos;
         pos = text.find(kEncodedBegin, pos + 1)) {
        std::size_t end = pos;
        while (end < text.size() && isBase64(text[end])) ++end;
        const auto head = decodedBase64(text.substr(pos, std::min<std::size_t>(end - pos, 96)));
        if (isPrivateLabel(head)) findings.push_back({Kind::privateKey, pos, end});
        pos = end - 1;
    }
}

// A PuTTY key names how many lines its private part takes.
void findPuTTYKeys(std::string_view text, Findings& findings) {
    constexpr std::string_view kLines = "Private-Lines:";
    std::size_t covered = 0;
    for (std::size_t pos = text.find(kLines); pos != npos; pos = text.find(kLines, pos + 1)) {
        if (pos < covered) continue;
        std::size_t at = pos + kLines.size();
        while (at < text.size() && isBlank(text[at])) ++at;
        int count = 0;
        while (at < text.size() && isDigit(text[at]) && count < 1000)
            count = count * 10 + (text[at++] - '0');
        std::size_t end = lineEnd(text, at);
        for (int line = 0; line < count && end < text.size(); ++line) end = lineEnd(text, end + 1);
        if (count > 0) findings.push_back({Kind::privateKey, pos, end});
        covered = end;
    }
}

// ---- token forms ----

struct TokenForm {
    std::string_view prefix;
    bool (*tail)(char);
    std::size_t least;
    std::size_t most;
    Kind kind;
};

constexpr std::size_t kAny = npos;

const TokenForm kTokenForms[] = {
    {"AKIA", isUpperAlnum, 16, 16, Kind::cloudAccessKey},
    {"ASIA", isUpperAlnum, 16, 16, Kind::cloudAccessKey},
    {"ABIA", isUpperAlnum, 16, 16, Kind::cloudAccessKey},
    {"ACCA", isUpperAlnum, 16, 16, Kind::cloudAccessKey},
    {"AIza", isBase64Url, 35, 35, Kind::cloudAccessKey},
    {"sk-ant-", isBase64Url, 20, kAny, Kind::anthropicKey},
    {"sk-proj-", isBase64Url, 20, kAny, Kind::secret},
    {"sk_live_", isAlnum, 16, kAny, Kind::secret},
    {"rk_live_", isAlnum, 16, kAny, Kind::secret},
    {"ghp_", isAlnum, 30, kAny, Kind::accessToken},
    {"gho_", isAlnum, 30, kAny, Kind::accessToken},
    {"ghu_", isAlnum, 30, kAny, Kind::accessToken},
    {"ghs_", isAlnum, 30, kAny, Kind::accessToken},
    {"ghr_", isAlnum, 30, kAny, Kind::accessToken},
    {"github_pat_", [](char c) { return isAlnum(c) || c == '_'; }, 22, kAny, Kind::accessToken},
    {"glpat-", isBase64Url, 20, kAny, Kind::accessToken},
    {"xoxb-", [](char c) { return isAlnum(c) || c == '-'; }, 10, kAny, Kind::accessToken},
    {"xoxp-", [](char c) { return isAlnum(c) || c == '-'; }, 10, kAny, Kind::accessToken},
    {"xoxa-", [](char c) { return isAlnum(c) || c == '-'; }, 10, kAny, Kind::accessToken},
    {"xoxr-", [](char c) { return isAlnum(c) || c == '-'; }, 10, kAny, Kind::accessToken},
    {"xoxs-", [](char c) { return isAlnum(c) || c == '-'; }, 10, kAny, Kind::accessToken},
};

void findTokenForms(std::string_view text, Findings& findings) {
    for (const auto& form : kTokenForms) {
        for (std::size_t pos = text.find(form.prefix); pos != npos;
             pos = text.find(form.prefix, pos + 1)) {
            if (pos > 0 && isAlnum(text[pos - 1])) continue;
            std::size_t end = pos + form.prefix.size();
            while (end < text.size() && form.tail(text[end])) ++end;
            const std::size_t tail = end - pos - form.prefix.size();
            // A fixed-length form must stand alone, not open a longer word.
            const bool bounded = form.most == kAny || end == text.size() || !isAlnum(text[end]);
            if (tail >= form.least && tail <= form.most && bounded)
                findings.push_back({form.kind, pos, end});
        }
    }
}

// A JSON web token: base64url header and claims, both JSON objects, and a signature. Service
// account tokens and most kubeconfig tokens have this form.
void findWebTokens(std::string_view text, Findings& findings) {
    auto segment = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && isBase64Url(text[end])) ++end;
        return end;
    };
    for (std::size_t pos = text.find("eyJ"); pos != npos; pos = text.find("eyJ", pos + 1)) {
        if (pos > 0 && isBase64Url(text[pos - 1])) continue;
        const std::size_t header = segment(pos);
        if (header - pos < 10 || header >= text.size() || text[header] != '.') continue;
        if (text.substr(header + 1, 3) != "eyJ") continue;
        const std::size_t claims = segment(header + 1);
        if (claims - header < 10 || claims >= text.size() || text[claims] != '.') continue;
        findings.push_back({Kind::accessToken, pos, segment(claims + 1)});
        pos = claims;
    }
}

bool hasDigit(std::string_view text) { return std::any_of(text.begin(), text.end(), isDigit); }

// "Bearer <token>", and whatever credentials follow "Authorization:".
void findAuthorizations(std::string_view text, std::string_view folded, Findings& findings) {
    for (std::size_t pos = folded.find("bearer"); pos != npos;
         pos = folded.find("bearer", pos + 1)) {
        if (pos > 0 && isAlnum(text[pos - 1])) continue;
        std::size_t start = pos + 6;
        if (start >= text.size() || !isBlank(text[start])) continue;
        while (start < text.size() && isBlank(text[start])) ++start;
        std::size_t end = start;
        while (end < text.size() && isTokenChar(text[end])) ++end;
        const auto token = text.substr(start, end - start);
        if (token.size() >= 12 && hasDigit(token))
            findings.push_back({Kind::accessToken, start, end});
    }
    constexpr std::string_view kField = "authorization:";
    for (std::size_t pos = folded.find(kField); pos != npos; pos = folded.find(kField, pos + 1)) {
        std::size_t start = pos + kField.size();
        while (start < text.size() && isBlank(text[start])) ++start;
        std::size_t scheme = start;
        while (scheme < text.size() && isAlnum(text[scheme])) ++scheme;
        const bool basic = folded.substr(start, scheme - start) == "basic";
        if (scheme < text.size() && isBlank(text[scheme])) {
            start = scheme;
            while (start < text.size() && isBlank(text[start])) ++start;
        }
        std::size_t end = start;
        while (end < text.size() && end - start < kValueBytes && !isOneOf(text[end], "\r\n\"'"))
            ++end;
        while (end > start && isBlank(text[end - 1])) --end;
        if (end - start >= 8 && text[start] != '$')
            findings.push_back({basic ? Kind::password : Kind::accessToken, start, end});
    }
}

// ---- passwords and secret settings ----

bool meaningfulValue(std::string_view value) {
    if (value.size() < kLeastValueBytes) return false;
    if (std::all_of(value.begin(), value.end(), [&](char c) { return c == value.front(); }))
        return false;  // ****, xxxx
    if (startsWithAny(value, {"$", "%(", "{{", "<", "[redacted"}))
        return false;  // a reference, a placeholder or one of our markers
    std::string folded;
    for (char c : value) folded.push_back(lower(c));
    for (std::string_view word :
         {"null", "none", "true", "false", "undefined", "redacted", "(null)", "(none)", "n/a"})
        if (folded == word) return false;
    // A metavariable of a help text: --password=PASSWORD.
    if (value.size() <= 16 && std::all_of(value.begin(), value.end(), [](char c) {
            return isUpper(c) || c == '_' || c == '-';
        }))
        return false;
    return true;
}

// Whether a setting's name says its value is secret, and what kind of secret.
std::optional<Kind> secretNameKind(std::string_view name, bool quoted) {
    std::string folded;
    std::string lastWord;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (!isAlnum(c)) {
            lastWord.clear();
            continue;
        }
        // A capital after a small letter starts a word: clientSecret, dbPass.
        if (isUpper(c) && i > 0 && isLower(name[i - 1])) lastWord.clear();
        folded.push_back(lower(c));
        lastWord.push_back(lower(c));
    }
    auto endsWith = [&](std::initializer_list<std::string_view> tails) {
        return std::any_of(tails.begin(), tails.end(),
                           [&](std::string_view tail) { return folded.ends_with(tail); });
    };
    if (endsWith({"password", "passwd", "passphrase"}) || lastWord == "pass") return Kind::password;
    if (endsWith({"secretaccesskey"}) || (endsWith({"sessiontoken"}) && folded.find("aws") != npos))
        return Kind::cloudAccessKey;
    // Paging through a listing hands out tokens that open nothing.
    if (endsWith({"nexttoken", "pagetoken", "continuationtoken"})) return std::nullopt;
    if (endsWith({"token"})) return Kind::accessToken;
    if (endsWith({"secret", "apikey", "accesskey", "secretkey", "privatekey", "authkey",
                  "signingkey", "encryptionkey", "masterkey", "sessionkey", "credential",
                  "credentials", "secretkeybase"}))
        return Kind::secret;
    if (quoted && folded == "auth") return Kind::password;
    return std::nullopt;
}

bool isNameChar(char c) { return isAlnum(c) || c == '_' || c == '-' || c == '.'; }

// Whether the line reads "NAME=" from its start, as an environment dump or a .env file does,
// so that the value runs to the end of the line.
bool startsLine(std::string_view text, std::size_t nameBegin) {
    const std::size_t start = lineStart(text, nameBegin, 16);
    if (start == npos) return false;
    auto lead = text.substr(start, nameBegin - start);
    while (!lead.empty() && isBlank(lead.front())) lead.remove_prefix(1);
    return lead.empty() || lead == "export " || lead == "declare -x " || lead == "setenv ";
}

// The value of an assignment from pos: quoted, to the end of its line, or one word.
std::pair<std::size_t, std::size_t> valueAt(std::string_view text, std::size_t pos,
                                            bool wholeLine) {
    const std::size_t limit = std::min(text.size(), pos + kValueBytes);
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
        const char quote = text[pos];
        std::size_t end = pos + 1;
        while (end < limit && text[end] != quote && text[end] != '\n')
            end += text[end] == '\\' && quote == '"' ? 2 : 1;
        return {pos + 1, std::min(end, limit)};
    }
    std::size_t end = pos;
    if (wholeLine) {
        end = lineEnd(text.substr(0, limit), pos);
        // A comment after the value is not part of it.
        const auto comment = text.substr(pos, end - pos).find(" #");
        if (comment != npos) end = pos + comment;
        while (end > pos && (isBlank(text[end - 1]) || text[end - 1] == '\r')) --end;
        return {pos, end};
    }
    while (end < limit && !isOneOf(text[end], " \t\r\n,;&\"'(){}[]<>")) ++end;
    return {pos, end};
}

void findAssignments(std::string_view text, Findings& findings) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=' && c != ':') continue;
        std::size_t sep = i + 1;
        if (sep < text.size() && (text[sep] == '=' || text[sep] == ':')) {
            // "==" compares and "::" scopes; ":=" and "=>" assign.
            if (!(c == ':' && text[sep] == '=')) {
                i = sep;
                continue;
            }
            ++sep;
        } else if (c == '=' && sep < text.size() && text[sep] == '>') {
            ++sep;
        }
        std::size_t nameEnd = i;
        while (nameEnd > 0 && i - nameEnd < 4 && isBlank(text[nameEnd - 1])) --nameEnd;
        char quote = 0;
        if (nameEnd > 0 && (text[nameEnd - 1] == '"' || text[nameEnd - 1] == '\'')) {
            quote = text[--nameEnd];
        }
        std::size_t nameBegin = nameEnd;
        while (nameBegin > 0 && nameEnd - nameBegin < kNameBytes && isNameChar(text[nameBegin - 1]))
            --nameBegin;
        if (quote && (nameBegin == 0 || text[nameBegin - 1] != quote)) continue;
        const auto kind = secretNameKind(text.substr(nameBegin, nameEnd - nameBegin), quote != 0);
        if (!kind) continue;
        std::size_t valueStart = sep;
        while (valueStart < text.size() && isBlank(text[valueStart])) ++valueStart;
        // An environment dump and a YAML or INI line hold the value to the end of the line.
        const bool wholeLine = (c == ':' && !quote) || startsLine(text, nameBegin - (quote != 0));
        const auto [begin, end] = valueAt(text, valueStart, wholeLine);
        const auto value = text.substr(begin, end - begin);
        if (!meaningfulValue(value)) continue;
        // Credentials named by their file: GOOGLE_APPLICATION_CREDENTIALS=/etc/gcp/key.json.
        const auto name = text.substr(nameBegin, nameEnd - nameBegin);
        if ((name.ends_with("CREDENTIALS") || name.ends_with("credentials")) &&
            startsWithAny(value, {"/", "~/", "./", "../"}))
            continue;
        // A Docker registry login: "auth" holds base64 of user:password.
        if (quote && name == "auth" && decodedBase64(value).find(':') == npos) continue;
        findings.push_back({*kind, begin, end});
        i = end - 1;
    }
}

using Span = std::pair<std::size_t, std::size_t>;

// A .netrc entry: keyword and value pairs on one line, one of them the password. Read word by
// word, so a line that is no entry costs its first word only.
std::optional<Span> netrcPassword(std::string_view text, std::size_t start, std::size_t end) {
    static constexpr std::array<std::string_view, 4> kKeywords = {"machine", "login", "password",
                                                                  "account"};
    std::size_t at = start;
    auto nextWord = [&]() -> std::optional<Span> {
        while (at < end && (isBlank(text[at]) || text[at] == '\r')) ++at;
        const std::size_t from = at;
        while (at < end && !isBlank(text[at]) && text[at] != '\r') ++at;
        if (at == from) return std::nullopt;
        return Span{from, at};
    };
    std::optional<Span> password;
    bool paired = false;
    while (const auto word = nextWord()) {
        const auto keyword = text.substr(word->first, word->second - word->first);
        if (keyword == "default") continue;
        if (std::find(kKeywords.begin(), kKeywords.end(), keyword) == kKeywords.end())
            return std::nullopt;
        const auto value = nextWord();
        if (!value) return std::nullopt;
        if (keyword == "password") password = value;
        paired = true;
    }
    return paired ? password : std::nullopt;
}

// A line of colon-separated fields.
std::vector<Span> fields(std::string_view text, std::size_t start, std::size_t end) {
    std::vector<Span> out;
    std::size_t from = start;
    for (std::size_t at = start; at <= end; ++at) {
        if (at + 1 < end && text[at] == '\\') {
            ++at;
            continue;
        }
        if (at == end || text[at] == ':') {
            out.emplace_back(from, std::min(at, end));
            from = at + 1;
        }
    }
    return out;
}

// A password hash as /etc/shadow and htpasswd files keep it: name:$id$salt$hash.
std::optional<Span> passwordHash(std::string_view text, const std::vector<Span>& parts) {
    if (parts.size() < 2) return std::nullopt;
    const auto hash = text.substr(parts[1].first, parts[1].second - parts[1].first);
    if (hash.size() < 20 || hash.front() != '$' || std::count(hash.begin(), hash.end(), '$') < 3)
        return std::nullopt;
    return parts[1];
}

// A .pgpass line: host:port:database:user:password.
std::optional<Span> pgpassPassword(std::string_view text, const std::vector<Span>& parts) {
    if (parts.size() != 5) return std::nullopt;
    auto part = [&](std::size_t i) {
        return text.substr(parts[i].first, parts[i].second - parts[i].first);
    };
    const auto port = part(1);
    const bool isPort =
        port == "*" || (!port.empty() && std::all_of(port.begin(), port.end(), isDigit));
    if (!isPort || part(0).empty() || part(3).empty()) return std::nullopt;
    return parts[4];
}

void findLineForms(std::string_view text, Findings& findings) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = lineEnd(text, start);
        const std::size_t next = end + 1;
        if (end > start && text[end - 1] == '\r') --end;
        std::optional<Span> hash;
        std::optional<Span> found = netrcPassword(text, start, end);
        if (!found && end - start <= kValueBytes &&
            text.substr(start, end - start).find(' ') == npos) {
            const auto parts = fields(text, start, end);
            hash = passwordHash(text, parts);
            if (!hash) found = pgpassPassword(text, parts);
        }
        if (hash) findings.push_back({Kind::password, hash->first, hash->second});
        if (found && meaningfulValue(text.substr(found->first, found->second - found->first)))
            findings.push_back({Kind::password, found->first, found->second});
        start = next;
    }
}

// scheme://user:password@host
void findURLPasswords(std::string_view text, Findings& findings) {
    for (std::size_t pos = text.find("://"); pos != npos; pos = text.find("://", pos + 1)) {
        const std::size_t start = pos + 3;
        std::size_t colon = npos;
        std::size_t at = start;
        while (at < text.size() && at - start < 256 && !isOneOf(text[at], "/@ \t\r\n\"'")) {
            if (text[at] == ':' && colon == npos) colon = at;
            ++at;
        }
        if (at >= text.size() || text[at] != '@' || colon == npos) continue;
        const auto password = text.substr(colon + 1, at - colon - 1);
        if (password.size() >= 3 && password.front() != '$' &&
            !std::all_of(password.begin(), password.end(), [](char c) { return c == '*'; }))
            findings.push_back({Kind::password, colon + 1, at});
    }
}

// Sorted, and overlapping findings made one; a private key takes in what lies inside it.
Findings merged(Findings findings) {
    std::sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.begin != b.begin) return a.begin < b.begin;
        // Of two readings of the same text the more telling one names it.
        return a.end != b.end ? a.end > b.end : a.kind < b.kind;
    });
    Findings out;
    for (const auto& finding : findings) {
        if (finding.end <= finding.begin) continue;
        if (!out.empty() && finding.begin < out.back().end) {
            out.back().end = std::max(out.back().end, finding.end);
            if (finding.kind == Kind::privateKey) out.back().kind = Kind::privateKey;
            continue;
        }
        out.push_back(finding);
    }
    return out;
}

}  // namespace

std::vector<Finding> find(std::string_view text) {
    Findings findings;
    findKeyBlocks(text, findings);
    findOpenSSHBodies(text, findings);
    findEncodedKeys(text, findings);
    findPuTTYKeys(text, findings);
    findTokenForms(text, findings);
    findWebTokens(text, findings);
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), lower);
    findAuthorizations(text, folded, findings);
    findAssignments(text, findings);
    findLineForms(text, findings);
    findURLPasswords(text, findings);
    return merged(std::move(findings));
}

std::string redacted(std::string_view text, const std::vector<Finding>& findings) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const auto& finding : findings) {
        out.append(text.substr(at, finding.begin - at));
        out += marker(finding.kind);
        at = finding.end;
    }
    out.append(text.substr(at));
    return out;
}

std::string redacted(std::string_view text) { return redacted(text, find(text)); }

std::vector<Kind> kindsOf(const std::vector<Finding>& findings) {
    std::vector<Kind> kinds;
    for (const auto& finding : findings)
        if (std::find(kinds.begin(), kinds.end(), finding.kind) == kinds.end())
            kinds.push_back(finding.kind);
    return kinds;
}

std::string modelName(Kind kind) {
    switch (kind) {
        case Kind::privateKey:
            return "private key";
        case Kind::cloudAccessKey:
            return "cloud access key";
        case Kind::anthropicKey:
            return "Anthropic API key";
        case Kind::accessToken:
            return "access token";
        case Kind::password:
            return "password";
        case Kind::secret:
            break;
    }
    return "secret";
}

std::string marker(Kind kind) { return "[redacted " + modelName(kind) + "]"; }

const char* userName(Kind kind) {
    switch (kind) {
        case Kind::privateKey:
            return N_("Private key");
        case Kind::cloudAccessKey:
            return N_("Cloud access key");
        case Kind::anthropicKey:
            return N_("Anthropic API key");
        case Kind::accessToken:
            return N_("Access token");
        case Kind::password:
            return N_("Password");
        case Kind::secret:
            break;
    }
    return N_("Secret value");
}

}  // namespace quorvel::SecretScan
