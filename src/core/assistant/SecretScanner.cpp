#include "core/assistant/SecretScanner.h"

#include <algorithm>

#include "core/assistant/SecretDecoding.h"
#include "core/assistant/SecretForms.h"
#include "core/assistant/SecretScanChars.h"

namespace quorvel {

namespace {

using namespace SecretScanChars;
using SecretDecoding::Alphabet;
using SecretDecoding::KeyData;
using SecretForms::kShortValue;

constexpr auto npos = std::string_view::npos;

// How far a key's end marker may stand from its begin marker.
constexpr std::size_t kKeyBlockBytes = 64 * 1024;
constexpr std::size_t kNameBytes = 96;
// A web key's members lie within a few KiB of its type (an RSA key of 8192 bits takes 7 KiB).
constexpr std::size_t kWebKeyReach = 16 * 1024;
// The shortest private part of a web key: an Ed25519 or P-256 key's "d" has 43 characters.
constexpr std::size_t kLeastKeyPart = 16;
// Runs shorter than this are words, numbers and names, not encoded bytes.
constexpr std::size_t kLeastBase64Run = 20;
constexpr std::size_t kLeastHexRun = 32;
// Depths of decoding: text, what it encodes, and what that encodes.
constexpr int kDecodingDepths = SecretScanBuffers::kDepths - 1;

bool isNameChar(char c) { return isAlnum(c) || c == '_' || c == '-' || c == '.'; }
bool isTokenChar(char c) {
    return isAlnum(c) || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' || c == '=' ||
           c == '-';
}
int quoteIndex(char quote) { return quote == '"' ? 0 : 1; }

// Bytes no text holds: a binary file's, not a setting's.
bool holdsControlBytes(std::string_view head) {
    return std::any_of(head.begin(), head.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7f;
    });
}

bool decodesWithColon(std::string_view value) {
    std::string bytes;
    SecretDecoding::Decoder(Alphabet::base64).feed(value, bytes);
    return bytes.find(':') != npos;
}

}  // namespace

SecretScanner::SecretScanner(std::string_view text, int depth, SecretScanBuffers& buffers,
                             std::vector<Finding>& out)
    : text_(text),
      depth_(depth),
      buffers_(buffers),
      out_(out),
      runBegin_(npos),
      blockAllOf_(0xffff) {}

void SecretScanner::run() {
    buffers_.dumped[static_cast<std::size_t>(depth_)].clear();
    std::size_t start = 0;
    while (true) {
        const auto feed = text_.find('\n', start);
        lineStart_ = start;
        lineEnd_ = feed == npos ? text_.size() : feed;
        if (lineEnd_ > lineStart_) readStoredKey();
        scanLine();
        endLine();
        if (feed == npos) break;
        start = feed + 1;
    }
    finish();
}

// ---- the line's bytes ----

void SecretScanner::scanLine() {
    const char* p = text_.data();
    const std::size_t end = lineEnd_;
    blankEnd_ = lineStart_;
    while (blankEnd_ < end && isBlank(p[blankEnd_])) ++blankEnd_;
    leadEnd_ = blankEnd_;
    while (leadEnd_ < end && is(p[leadEnd_], kLead)) ++leadEnd_;
    trimmedEnd_ = end;
    while (trimmedEnd_ > lineStart_ && is(p[trimmedEnd_ - 1], kTrail)) --trimmedEnd_;
    lineTaken_ = false;
    inString_[0] = inString_[1] = false;
    quoteSearchFrom_[0] = quoteSearchFrom_[1] = end + 1;
    runBegin_ = npos;
    runs_.clear();
    colons_ = 0;

    std::size_t i = lineStart_;
    while (i < end) {
        std::uint16_t k = classOf(p[i]);
        if (k & kAlnum) {
            if (k & kOpening) {
                const std::size_t next = atOpening(i);
                if (next > i) {
                    i = next;
                    continue;
                }
            }
            if (runBegin_ == npos) {
                runBegin_ = i;
                runAllOf_ = 0xffff;
            }
            std::uint16_t all = runAllOf_;
            do {
                all &= k;
                ++i;
            } while (i < end && ((k = classOf(p[i])) & kAlnum));
            runAllOf_ = all;
            continue;
        }
        if (k & kBase64Sign) {
            if (runBegin_ == npos) {
                runBegin_ = i;
                runAllOf_ = 0xffff;
            }
            runAllOf_ &= k;
            ++i;
            continue;
        }
        std::size_t runEnd = i;
        while (runBegin_ != npos && runEnd < end && p[runEnd] == '=' && runEnd - i < 2) ++runEnd;
        endRun(runEnd);
        if (k & kMark) {
            const std::size_t next = atMark(i);
            if (next > i + 1) {
                i = next;
                continue;
            }
        }
        ++i;
    }
    endRun(end);
}

void SecretScanner::endRun(std::size_t end) {
    if (runBegin_ == npos) return;
    const std::size_t length = end - runBegin_;
    if (length >= kLeastBase64Run && (length >= kLeastHexRun || !(runAllOf_ & kHex)))
        runs_.push_back({runBegin_, end, runAllOf_});
    runBegin_ = npos;
}

void SecretScanner::take(Kind kind, std::size_t begin, std::size_t end) {
    out_.push_back({kind, begin, end});
    lineTaken_ = true;
    runBegin_ = npos;
}

void SecretScanner::add(Kind kind, std::size_t begin, std::size_t end) {
    if (end > begin) out_.push_back({kind, begin, end});
}

std::size_t SecretScanner::atOpening(std::size_t pos) {
    const char c = text_[pos];
    std::size_t next = pos;
    if (c == 'e')
        next = atWebToken(pos);
    else if (c == 'b' || c == 'B')
        next = atBearer(pos);
    else if (c == 'a' || c == 'A')
        next = atAuthorization(pos);
    if (next > pos) return next;
    if (const auto token = SecretForms::tokenAt(text_, pos)) {
        endRun(pos);
        take(token->kind, pos, token->end);
        return token->end;
    }
    return pos;
}

std::size_t SecretScanner::atMark(std::size_t pos) {
    const char c = text_[pos];
    switch (c) {
        case '"':
        case '\'':
            if (pos == lineStart_ || text_[pos - 1] != '\\')
                inString_[quoteIndex(c)] = !inString_[quoteIndex(c)];
            return pos + 1;
        case '-':
            if (pos + 4 < lineEnd_ && text_[pos + 1] == '-' && text_[pos + 2] == '-' &&
                text_[pos + 3] == '-')
                return atDashes(pos);
            return pos + 1;
        case ':':
            ++colons_;
            if (pos + 2 < lineEnd_ && text_[pos + 1] == '/' && text_[pos + 2] == '/') {
                if (const std::size_t next = atURL(pos); next > pos) return next;
            }
            return atAssignment(pos);
        case '=':
            return atAssignment(pos);
        default:
            return pos + 1;
    }
}

// ---- private keys ----

std::size_t SecretScanner::atDashes(std::size_t pos) {
    const auto marker = SecretForms::keyMarkerAt(text_, pos, lineEnd_);
    if (!marker) {
        std::size_t end = pos;
        while (end < lineEnd_ && text_[end] == '-') ++end;
        return end;
    }
    const bool begins = marker->side == SecretForms::MarkerSide::begin;
    if (!marker->isPrivate) {
        publicBlock_ = begins;
        publicMayPause_ = true;
        publicLine_ = lineStart_;
    } else if (begins)
        beginKey(pos, marker->end);
    else
        endKey(pos, marker->end);
    return marker->end;
}

void SecretScanner::beginKey(std::size_t pos, std::size_t markerEnd) {
    if (openKey_) closeOpenKey();
    std::size_t begin = pos;
    // Body lines right before a begin marker, as `tac` shows a key.
    if (bodyRun_ && pos <= leadEnd_) {
        begin = bodyRunBegin_;
        blockCovered_ = true;
    }
    openKey_ =
        OpenKey{begin, pos, markerEnd, std::max(markerEnd, trimmedEnd_), lineStart_, true, false};
}

void SecretScanner::endKey(std::size_t pos, std::size_t markerEnd) {
    if (openKey_ && pos - openKey_->begin > kKeyBlockBytes) closeOpenKey();
    std::size_t begin = pos;
    bool hasBody = false;
    if (openKey_) {
        begin = openKey_->begin;
        hasBody = holdsBody(openKey_->markerEnd, pos) || begin < openKey_->marker;
        openKey_.reset();
    } else if (bodyRun_) {
        // Cut off before its start: the body lines before its end.
        begin = bodyRunBegin_;
        hasBody = true;
        blockCovered_ = true;
    } else {
        // A key on one line, written with "\n" escapes, has its body just before the marker.
        // The run ends at this marker, so no byte is walked over twice.
        std::size_t run = pos;
        while (run > lineStart_ && pos - run < kKeyBlockBytes &&
               (isBase64(text_[run - 1]) || text_[run - 1] == '\\'))
            --run;
        if (pos - run >= 16) {
            begin = run;
            hasBody = true;
        }
    }
    if (keyTail_ && keyTail_->line == lineStart_ && begin <= keyTail_->end) {
        keyTail_->begin = std::min(keyTail_->begin, begin);
        keyTail_->end = markerEnd;
        keyTail_->hasBody |= hasBody;
        return;
    }
    closeKeyTail();
    keyTail_ = KeyTail{begin, markerEnd, lineStart_, hasBody};
}

// Whether [begin, end) holds as much base64 as a key's body has at the least.
bool SecretScanner::holdsBody(std::size_t begin, std::size_t end) const {
    int bytes = 0;
    for (std::size_t at = begin; at < end && bytes < 16; ++at) bytes += isBase64(text_[at]) ? 1 : 0;
    return bytes >= 16;
}

// A marker alone holds nothing secret: a cut key counts once some of its body is there.
void SecretScanner::closeOpenKey() {
    if (!openKey_) return;
    const auto& key = *openKey_;
    if (key.begin < key.marker || holdsBody(key.markerEnd, key.bodyEnd))
        add(Kind::privateKey, key.begin, key.bodyEnd);
    openKey_.reset();
}

void SecretScanner::closeKeyTail() {
    if (!keyTail_) return;
    if (keyTail_->hasBody) add(Kind::privateKey, keyTail_->begin, keyTail_->end);
    keyTail_.reset();
}

// ---- tokens ----

// A JSON web token: base64url header and claims, both JSON objects, and a signature. Service
// account tokens and most kubeconfig tokens have this form.
std::size_t SecretScanner::atWebToken(std::size_t pos) {
    if (pos + 3 > lineEnd_ || text_[pos + 1] != 'y' || text_[pos + 2] != 'J') return pos;
    if (pos > 0 && isBase64Url(text_[pos - 1])) return pos;
    auto segment = [&](std::size_t at) {
        while (at < lineEnd_ && isBase64Url(text_[at])) ++at;
        return at;
    };
    const std::size_t header = segment(pos);
    if (header - pos < 10 || header >= lineEnd_ || text_[header] != '.') return pos;
    if (text_.compare(header + 1, 3, "eyJ") != 0) return pos;
    const std::size_t claims = segment(header + 1);
    if (claims - header < 10 || claims >= lineEnd_ || text_[claims] != '.') return pos;
    const std::size_t end = segment(claims + 1);
    endRun(pos);
    take(Kind::accessToken, pos, end);
    return end;
}

// "Bearer <token>" wherever it stands.
std::size_t SecretScanner::atBearer(std::size_t pos) {
    if (!startsFolded(text_, pos, "bearer")) return pos;
    std::size_t start = pos + 6;
    if (start >= lineEnd_ || !isBlank(text_[start])) return pos;
    while (start < lineEnd_ && isBlank(text_[start])) ++start;
    std::size_t end = start;
    bool digit = false;
    while (end < lineEnd_ && isTokenChar(text_[end])) digit |= isDigit(text_[end++]);
    if (end - start < 12 || !digit) return pos;
    endRun(pos);
    take(Kind::accessToken, start, end);
    return end;
}

// Whatever credentials follow "Authorization:".
std::size_t SecretScanner::atAuthorization(std::size_t pos) {
    constexpr std::string_view kField = "authorization:";
    if (!startsFolded(text_, pos, kField)) return pos;
    std::size_t start = pos + kField.size();
    while (start < lineEnd_ && isBlank(text_[start])) ++start;
    std::size_t scheme = start;
    while (scheme < lineEnd_ && isAlnum(text_[scheme])) ++scheme;
    const bool basic = startsFolded(text_, start, "basic") && scheme - start == 5;
    if (scheme < lineEnd_ && isBlank(text_[scheme])) {
        start = scheme;
        while (start < lineEnd_ && isBlank(text_[start])) ++start;
    }
    // What is known from the value's start is asked first: a value that fails later is short,
    // so no byte is read twice for nothing.
    const auto head =
        text_.substr(pos + kField.size(), std::min(kShortValue, lineEnd_ - pos - kField.size()));
    if (SecretForms::opensReference(text_.substr(start, lineEnd_ - start)) ||
        SecretForms::isProse(head) || holdsControlBytes(head))
        return pos;
    std::size_t end = start;
    while (end < lineEnd_ && !isOneOf(text_[end], "\r\"'")) ++end;
    while (end > start && isBlank(text_[end - 1])) --end;
    const auto value = text_.substr(start, end - start);
    if (value.size() < 8 || (value.size() <= kShortValue && SecretForms::isStandIn(value, "token")))
        return pos;
    endRun(pos);
    take(basic ? Kind::password : Kind::accessToken, start, end);
    return end;
}

// scheme://user:password@host
std::size_t SecretScanner::atURL(std::size_t pos) {
    const std::size_t start = pos + 3;
    std::size_t colon = npos;
    std::size_t at = start;
    while (at < lineEnd_ && at - start < 256 && !isOneOf(text_[at], "/@ \t\r\"'")) {
        if (text_[at] == ':' && colon == npos) colon = at;
        ++at;
    }
    if (at >= lineEnd_ || text_[at] != '@' || colon == npos) return pos;
    const auto password = text_.substr(colon + 1, at - colon - 1);
    // A pattern or a template, not a login: ([^:@]+), {password}.
    if (password.find_first_of("[]^{}\\|") != std::string_view::npos) return pos;
    if (password.size() < 3 || SecretForms::opensReference(password) ||
        std::all_of(password.begin(), password.end(), [](char c) { return c == '*'; }) ||
        (password.size() >= 4 && password.size() <= kShortValue &&
         SecretForms::isStandIn(password, "password")))
        return pos;
    take(Kind::password, colon + 1, at);
    return at;
}

// ---- assignments ----

std::size_t SecretScanner::atAssignment(std::size_t pos) {
    const char* p = text_.data();
    const char c = p[pos];
    std::size_t sep = pos + 1;
    if (sep < lineEnd_ && (p[sep] == '=' || p[sep] == ':')) {
        // "==" compares and "::" scopes; ":=" and "=>" assign.
        if (!(c == ':' && p[sep] == '=')) return sep + 1;
        ++sep;
    } else if (c == '=' && sep < lineEnd_ && p[sep] == '>') {
        ++sep;
    }
    std::size_t nameEnd = pos;
    while (nameEnd > lineStart_ && pos - nameEnd < 4 && isBlank(p[nameEnd - 1])) --nameEnd;
    char quote = 0;
    if (nameEnd > lineStart_ && (p[nameEnd - 1] == '"' || p[nameEnd - 1] == '\''))
        quote = p[--nameEnd];
    std::size_t nameBegin = nameEnd;
    while (nameBegin > lineStart_ && nameEnd - nameBegin < kNameBytes &&
           isNameChar(p[nameBegin - 1]))
        --nameBegin;
    if (nameBegin == nameEnd) return pos + 1;
    if (quote && (nameBegin == lineStart_ || p[nameBegin - 1] != quote)) return pos + 1;
    const auto name = text_.substr(nameBegin, nameEnd - nameBegin);
    auto kind = SecretForms::kindOfName(name, quote != 0);
    if (!kind) {
        noteKeyMember(name, sep);
        return pos + 1;
    }

    std::size_t valueStart = sep;
    while (valueStart < lineEnd_ && isBlank(p[valueStart])) ++valueStart;
    if (valueStart >= lineEnd_) return pos + 1;
    auto rest = text_.substr(valueStart, lineEnd_ - valueStart);
    if (SecretForms::opensReference(rest)) return pos + 1;
    // No value, and a comment after it: `secret = # none`.
    if (rest.starts_with('#') && valueStart > sep) return pos + 1;
    // Credentials named by their file: GOOGLE_APPLICATION_CREDENTIALS=/etc/gcp/key.json.
    if (rest.starts_with('"') || rest.starts_with('\'')) rest.remove_prefix(1);
    if (SecretForms::opensReference(rest)) return pos + 1;
    if ((name.ends_with("CREDENTIALS") || name.ends_with("credentials")) &&
        (rest.starts_with("/") || rest.starts_with("~/") || rest.starts_with("./") ||
         rest.starts_with("../")))
        return pos + 1;
    // Inside a string that opened before the name, the value ends with it: "Password: %s".
    const char string = quote ? 0 : inString_[0] ? '"' : inString_[1] ? '\'' : 0;
    // An environment dump and a YAML or INI line hold the value to the end of the line.
    const bool atLineStart = startsLine(nameBegin - (quote != 0));
    const bool wholeLine = (c == ':' && !quote) || atLineStart;
    if (holdsControlBytes(rest.substr(0, kShortValue))) return pos + 1;
    if (!string && !isOneOf(p[valueStart], "\"'")) {
        // Code names a secret it does not hold: `String token = inTurn ? …`,
        // `password = getpass.getpass()`, `token: string;`, and comments talk of one.
        const auto head = rest.substr(0, kShortValue);
        const bool spaced = c != ':' && isBlank(p[pos - 1]) && sep < lineEnd_ && isBlank(p[sep]);
        if ((spaced && !atLineStart) ||
            SecretForms::isExpression(head, wholeLine && lineEndsStatement()) ||
            ((c == ':' || spaced) && SecretForms::isProse(head)))
            return pos + 1;
    }
    // A message in a string: "PASS: the test succeeded on the first try\n".
    if (string && SecretForms::isProse(rest.substr(0, kShortValue))) return pos + 1;
    const auto value = valueAt(valueStart, wholeLine, string);
    if (!value) return pos + 1;
    const auto text = text_.substr(value->begin, value->end - value->begin);
    // A YAML block scalar: the value is the lines below, indented further.
    if (c == ':' && !quote && !string && text.size() <= 3 && isOneOf(text.front(), "|>") &&
        std::all_of(text.begin() + 1, text.end(),
                    [](char x) { return isOneOf(x, "+-123456789"); })) {
        closeBlockValue();
        blockValue_ = BlockValue{*kind, blankEnd_ - lineStart_, lineStart_, npos, npos};
        return pos + 1;
    }
    if (text.size() <= kShortValue) {
        if (SecretForms::isStandIn(text, name)) return pos + 1;
        // A call or a subscript in code: getpass.getpass(), os.environ["TOKEN"].
        if (value->end < lineEnd_ && (p[value->end] == '(' || p[value->end] == '[') &&
            value->begin == valueStart)
            return pos + 1;
    }
    // A Docker registry login: "auth" holds base64 of user:password.
    if (quote && name == "auth" && text.size() <= 1024 && !decodesWithColon(text)) return pos + 1;
    const auto marker = SecretForms::keyMarkerAt(text_, value->begin, lineEnd_);
    if (marker && marker->isPrivate) kind = Kind::privateKey;
    endRun(pos);
    take(*kind, value->begin, value->end);
    // Past a quoted value's closing quote, which its opening one, passed over, would pair.
    const bool quoted = value->begin > valueStart && value->end < lineEnd_;
    return value->end + (quoted ? 1 : 0);
}

// Whether the line ends as a statement of code does, or opens a block.
bool SecretScanner::lineEndsStatement() const {
    std::size_t end = lineEnd_;
    while (end > lineStart_ && (isBlank(text_[end - 1]) || text_[end - 1] == '\r')) --end;
    return end > lineStart_ && (text_[end - 1] == ';' || text_[end - 1] == '{');
}

// Whether the line reads "NAME=" from its start, as an environment dump or a .env file does.
bool SecretScanner::startsLine(std::size_t nameBegin) const {
    if (nameBegin < blankEnd_ || nameBegin - blankEnd_ > 11) return nameBegin == blankEnd_;
    const auto lead = text_.substr(blankEnd_, nameBegin - blankEnd_);
    return lead.empty() || lead == "export " || lead == "declare -x " || lead == "setenv ";
}

// The first quote at or after pos on the line, or npos. Asked from left to right, so a
// search that found none, or found one further on, answers the later questions too.
std::size_t SecretScanner::closingQuote(std::size_t pos, char quote) {
    const int q = quoteIndex(quote);
    if (pos >= quoteSearchFrom_[q] && (quoteFound_[q] == npos || pos <= quoteFound_[q]))
        return quoteFound_[q];
    const auto found = text_.substr(0, lineEnd_).find(quote, pos);
    quoteSearchFrom_[q] = pos;
    quoteFound_[q] = found;
    return found;
}

// The value of an assignment from pos. Failing values are known within kShortValue bytes; a
// longer one is taken, so the scan goes on after it and reads no byte twice.
std::optional<SecretScanner::Span> SecretScanner::valueAt(std::size_t pos, bool wholeLine,
                                                          char string) {
    const char* p = text_.data();
    const std::size_t end = lineEnd_;
    if (pos >= end) return std::nullopt;
    if (string) {
        const std::size_t close = closingQuote(pos, string);
        if (close != npos) return Span{pos, close};
    }
    if (p[pos] == '"' || p[pos] == '\'') {
        const char quote = p[pos];
        std::size_t at = pos + 1;
        while (at < end && p[at] != quote) at += p[at] == '\\' && quote == '"' ? 2 : 1;
        return Span{pos + 1, std::min(at, end)};
    }
    std::size_t stop = pos;
    if (wholeLine) {
        // A comment after the value is not part of it, nor is what a tab joined to its line
        // (paste).
        const auto line = text_.substr(pos, end - pos);
        stop = pos + std::min({line.find(" #"), line.find('\t'), line.size()});
        while (stop > pos && (isBlank(p[stop - 1]) || p[stop - 1] == '\r')) --stop;
        return Span{pos, stop};
    }
    while (stop < end && !is(p[stop], kWordEnd)) ++stop;
    return Span{pos, stop};
}

// ---- the line as a whole ----

// A line of a key's body or of base64, as it shows when indented, quoted, prefixed as in a
// diff, a mail or `grep -n`, or written with "\n" escapes; or one of PEM's header lines.
SecretScanner::LineShape SecretScanner::shapeOfLine() const {
    LineShape shape;
    if (lineTaken_) return shape;
    const char* p = text_.data();
    // '+' marks a diff's line, but base64 has it too: it stays, and a block of lines that all
    // open with it reads past it.
    std::size_t begin = leadEnd_;
    while (begin > blankEnd_ && p[begin - 1] == '+') --begin;
    std::size_t end = trimmedEnd_;
    if (end <= begin) return shape;
    const auto core = text_.substr(begin, end - begin);
    if (isOneOf(core.front(), "PDCVH") &&
        (core.starts_with("Proc-Type:") || core.starts_with("DEK-Info:") ||
         core.starts_with("Comment:") || core.starts_with("Version:") ||
         core.starts_with("Hash:") || core.starts_with("Charset:"))) {
        shape.kind = LineKind::header;
        shape.coreBegin = begin;
        shape.coreEnd = end;
        return shape;
    }
    std::uint16_t all = 0xffff;
    std::uint16_t any = 0;
    bool padded = false;
    bool prefixed = false;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = p[i];
        const std::uint16_t k = classOf(c);
        if ((k & kBase64) && !padded) {
            all &= k;
            any |= k;
            continue;
        }
        if (c == '=' || (c == '\\' && !padded)) {
            padded |= c == '=';
            continue;
        }
        // A line number or a file name before it: "12:", "3\t", "keys/id_rsa:".
        if (prefixed) return shape;
        std::size_t separator = i;
        while (separator < end && p[separator] != ':' && p[separator] != '\t' &&
               !isBlank(p[separator]))
            ++separator;
        if (separator == end || isBlank(p[separator])) return shape;
        prefixed = true;
        begin = separator + 1;
        i = separator;
        all = 0xffff;
        any = 0;
    }
    if (end - begin < 8 && !padded) return shape;
    shape.kind = LineKind::base64;
    shape.coreBegin = begin;
    shape.coreEnd = end;
    shape.allOf = all;
    shape.anyOf = any;
    return shape;
}

void SecretScanner::endLine() {
    const auto shape = shapeOfLine();
    const bool body = shape.kind != LineKind::none;
    bool covered = false;
    // A certificate's or public key's block: its headers, one empty line, its body.
    if (publicBlock_ && publicLine_ != lineStart_) {
        if (body)
            publicMayPause_ = shape.kind == LineKind::header;
        else if (publicMayPause_ && lineStart_ == lineEnd_)
            publicMayPause_ = false;
        else
            publicBlock_ = false;
    }
    if (openKey_ && openKey_->line != lineStart_) {
        auto& key = *openKey_;
        if (key.bodyGoesOn) {
            if (body) {
                key.bodyEnd = shape.coreEnd;
                key.afterHeader = shape.kind == LineKind::header;
                covered = true;
            } else if (key.afterHeader && lineStart_ == lineEnd_) {
                // An encrypted key's headers stand apart from its base64 by one empty line.
                key.afterHeader = false;
            } else {
                key.bodyGoesOn = false;
            }
        }
        if (lineEnd_ - key.begin > kKeyBlockBytes) closeOpenKey();
    }
    if (keyTail_ && keyTail_->line != lineStart_) {
        if (shape.kind == LineKind::base64) {
            keyTail_->end = shape.coreEnd;
            keyTail_->hasBody = true;
            covered = true;
        } else {
            closeKeyTail();
        }
    }
    if (body && !bodyRun_) bodyRunBegin_ = shape.coreBegin;
    bodyRun_ = body;

    if (shape.kind == LineKind::base64)
        addBlockLine(shape, covered);
    else
        closeBlock();
    std::string& dumped = buffers_.dumped[static_cast<std::size_t>(depth_)];
    const std::size_t before = dumped.size();
    const bool isDumpLine =
        depth_ < kDecodingDepths &&
        SecretDecoding::decodeDumpLine(text_.substr(lineStart_, lineEnd_ - lineStart_), dumped,
                                       dumpShape_);
    if (isDumpLine) dumpLines_.push_back({lineStart_, lineEnd_, before});
    if (!isDumpLine) closeDump();
    if (shape.kind != LineKind::base64)
        for (const auto& run : runs_) checkRun(run);
    readPuTTY();
    readBlockValue();
    if (colons_ > 0 || netrcEntry_ || (blankEnd_ < lineEnd_ && isOneOf(text_[blankEnd_], "mldpa")))
        readPasswordLine();
}

void SecretScanner::addBlockLine(const LineShape& shape, bool covered) {
    // Lines of one block are of one width but the last: a line after a shorter one, or wider
    // than the one before, starts the next block. So a line put before base64 does not shift
    // what the base64 decodes to.
    if (!blockLines_.empty()) {
        auto widthOf = [](const BlockLine& line) { return line.end - line.begin; };
        const std::size_t before = widthOf(blockLines_.back());
        if (shape.coreEnd - shape.coreBegin > before || before != widthOf(blockLines_.front()))
            closeBlock();
    }
    if (blockLines_.empty()) {
        blockAllOf_ = 0xffff;
        blockAnyOf_ = 0;
        blockCovered_ = false;
        blockPublic_ = false;
    }
    blockLines_.push_back({shape.coreBegin, shape.coreEnd});
    blockAllOf_ &= shape.allOf;
    blockAnyOf_ |= shape.anyOf;
    blockCovered_ |= covered;
    blockPublic_ |= publicBlock_;
}

// Lines of base64 of one width (the last may be shorter), as a key's body is printed (64 or 70
// wide) and as `sed`, `cut`, `rev`, `tr` and `awk` leave it: a slice of a key.
bool SecretScanner::looksLikeKeyBody() const {
    const std::size_t width = blockLines_.front().end - blockLines_.front().begin;
    std::size_t chars = 0;
    std::size_t full = 0;
    for (const auto& line : blockLines_) {
        chars += line.end - line.begin;
        full += line.end - line.begin == width ? 1 : 0;
    }
    if (width < 16 || width > 70 || chars < 64) return false;
    const bool keyWidth = width == 64 || width == 70;
    if (full < 4 && !(keyWidth && blockLines_.size() >= 2 && chars >= 96)) return false;
    const bool letters = blockAnyOf_ & (kUpper | kLower);
    const bool mixed =
        ((blockAnyOf_ & kUpper) && (blockAnyOf_ & kLower)) || (blockAnyOf_ & kBase64Sign);
    return letters && mixed && (blockAnyOf_ & kDigit) && !(blockAllOf_ & kHex);
}

void SecretScanner::closeBlock() {
    if (blockLines_.empty()) return;
    std::size_t chars = 0;
    for (const auto& line : blockLines_) chars += line.end - line.begin;
    // A certificate's block is read too: a header does not make what follows it public.
    if (!blockCovered_ && chars >= 16) {
        const Alphabet alphabet = (blockAllOf_ & kHex)      ? Alphabet::hex
                                  : (blockAllOf_ & kBase32) ? Alphabet::base32
                                                            : Alphabet::base64;
        bool found = false;
        bool isPublic = false;
        if (depth_ < kDecodingDepths) {
            std::string& bytes = buffers_.decoded[static_cast<std::size_t>(depth_)];
            bytes.clear();
            SecretDecoding::Decoder decoder(alphabet);
            blockChars_.clear();
            const std::size_t diffMark =
                blockLines_.size() >= 2 &&
                std::all_of(blockLines_.begin(), blockLines_.end(),
                            [&](const BlockLine& line) { return text_[line.begin] == '+'; });
            for (const auto& line : blockLines_) {
                blockChars_.push_back(decoder.chars());
                decoder.feed(text_.substr(line.begin + diffMark, line.end - line.begin - diffMark),
                             bytes);
            }
            const auto data = SecretDecoding::keyData(bytes);
            isPublic = data == KeyData::publicKey;
            if (data == KeyData::privateKey) {
                add(Kind::privateKey, blockLines_.front().begin, blockLines_.back().end);
                found = true;
            } else {
                // Each secret in the decoded bytes takes the lines that encode it.
                auto lineOf = [&](std::size_t chars) {
                    const auto it = std::upper_bound(blockChars_.begin(), blockChars_.end(), chars);
                    return static_cast<std::size_t>(it - blockChars_.begin()) - 1;
                };
                for (const auto& finding : scanDecoded(bytes)) {
                    const auto [first, last] = decoder.charsOf(finding.begin, finding.end);
                    add(finding.kind, blockLines_[lineOf(first)].begin,
                        blockLines_[lineOf(last - 1)].end);
                    found = true;
                }
            }
        }
        if (!found && !isPublic && !blockPublic_ && alphabet != Alphabet::hex && looksLikeKeyBody())
            add(Kind::privateKey, blockLines_.front().begin, blockLines_.back().end);
    }
    blockLines_.clear();
}

void SecretScanner::closeDump() {
    if (dumpLines_.empty()) return;
    std::string& bytes = buffers_.dumped[static_cast<std::size_t>(depth_)];
    if (bytes.size() >= 16) {
        if (SecretDecoding::keyData(bytes) == KeyData::privateKey) {
            add(Kind::privateKey, dumpLines_.front().begin, dumpLines_.back().end);
        } else {
            // Each secret takes the dump's lines that show a byte of it.
            auto lineOf = [&](std::size_t byte) {
                const auto it = std::upper_bound(
                    dumpLines_.begin(), dumpLines_.end(), byte,
                    [](std::size_t at, const DumpLine& line) { return at < line.bytesBefore; });
                return static_cast<std::size_t>(it - dumpLines_.begin()) - 1;
            };
            for (const auto& finding : scanDecoded(bytes))
                add(finding.kind, dumpLines_[lineOf(finding.begin)].begin,
                    dumpLines_[lineOf(finding.end - 1)].end);
        }
    }
    bytes.clear();
    dumpLines_.clear();
    dumpShape_ = {};
}

// A long run of base64 or hex inside a line: a value kept encoded, as a kubeconfig keeps its
// key, or a secret put through `base64 -w0` or `xxd -p`.
void SecretScanner::checkRun(const Run& run) {
    if (depth_ >= kDecodingDepths) return;
    const Alphabet alphabet = (run.allOf & kHex)      ? Alphabet::hex
                              : (run.allOf & kBase32) ? Alphabet::base32
                                                      : Alphabet::base64;
    std::string& bytes = buffers_.decoded[static_cast<std::size_t>(depth_)];
    bytes.clear();
    SecretDecoding::Decoder(alphabet).feed(text_.substr(run.begin, run.end - run.begin), bytes);
    if (SecretDecoding::keyData(bytes) == KeyData::privateKey) {
        add(Kind::privateKey, run.begin, run.end);
        return;
    }
    const auto found = scanDecoded(bytes);
    if (!found.empty()) add(strongest(found), run.begin, run.end);
}

std::vector<SecretScanner::Finding> SecretScanner::scanDecoded(std::string_view bytes) {
    std::vector<Finding> found;
    if (bytes.size() < 8) return found;
    SecretScanner(bytes, depth_ + 1, buffers_, found).run();
    return found;
}

SecretScanner::Kind SecretScanner::strongest(const std::vector<Finding>& findings) {
    const auto key = std::find_if(findings.begin(), findings.end(),
                                  [](const Finding& f) { return f.kind == Kind::privateKey; });
    if (key != findings.end()) return Kind::privateKey;
    return std::min_element(findings.begin(), findings.end(),
                            [](const Finding& a, const Finding& b) { return a.begin < b.begin; })
        ->kind;
}

// A PuTTY key names how many lines its private part takes.
void SecretScanner::readPuTTY() {
    if (puttyLines_ > 0) {
        puttyEnd_ = lineEnd_;
        if (--puttyLines_ == 0) add(Kind::privateKey, puttyBegin_, puttyEnd_);
        return;
    }
    constexpr std::string_view kLines = "Private-Lines:";
    if (blankEnd_ >= lineEnd_ || text_[blankEnd_] != 'P' ||
        text_.compare(blankEnd_, kLines.size(), kLines) != 0)
        return;
    std::size_t at = blankEnd_ + kLines.size();
    while (at < lineEnd_ && isBlank(text_[at])) ++at;
    int count = 0;
    while (at < lineEnd_ && isDigit(text_[at]) && count < 1000)
        count = count * 10 + (text_[at++] - '0');
    puttyBegin_ = blankEnd_;
    puttyEnd_ = lineEnd_;
    puttyLines_ = count;
}

void SecretScanner::readPasswordLine() {
    if (const auto found = SecretForms::linePassword(text_, lineStart_, lineEnd_, netrcEntry_))
        add(Kind::password, found->first, found->second);
}

// The lines of a block scalar, while they are indented beyond its name.
void SecretScanner::readBlockValue() {
    if (!blockValue_ || blockValue_->line == lineStart_) return;
    if (blankEnd_ == lineEnd_ || (text_[blankEnd_] == '\r' && blankEnd_ + 1 == lineEnd_)) return;
    if (blankEnd_ - lineStart_ <= blockValue_->indent) return closeBlockValue();
    if (blockValue_->begin == npos) blockValue_->begin = blankEnd_;
    blockValue_->end = trimmedEnd_;
}

void SecretScanner::closeBlockValue() {
    if (!blockValue_) return;
    const auto& value = *blockValue_;
    if (value.begin != npos && value.end > value.begin) {
        const auto text = text_.substr(value.begin, value.end - value.begin);
        if (text.size() > kShortValue || !SecretForms::isStandIn(text, ""))
            add(value.kind, value.begin, value.end);
    }
    blockValue_.reset();
}

// A key kept in binary, as a DER file or OpenSSH's own format hold it, from a line's start.
void SecretScanner::readStoredKey() {
    const char first = text_[lineStart_];
    if (first != '0' && first != 'o') return;
    const auto rest = text_.substr(lineStart_);
    if (SecretDecoding::keyData(rest) != KeyData::privateKey) return;
    const std::size_t size = SecretDecoding::derSize(rest);
    add(Kind::privateKey, lineStart_,
        lineStart_ + std::min(size ? size : kKeyBlockBytes, rest.size()));
}

// A JSON web key's private parts ("d", and "p", "q", "dp", "dq", "qi" of RSA) and a symmetric
// one's "k": base64url values.
void SecretScanner::noteKeyMember(std::string_view name, std::size_t valueFrom) {
    if (name == "kty") {
        keyTypes_.push_back(valueFrom);
        return;
    }
    static constexpr std::string_view kPrivateParts[] = {"d", "p", "q", "dp", "dq", "qi"};
    const bool symmetric = name == "k";
    if (!symmetric && std::find(std::begin(kPrivateParts), std::end(kPrivateParts), name) ==
                          std::end(kPrivateParts))
        return;
    std::size_t begin = valueFrom;
    while (begin < lineEnd_ && isBlank(text_[begin])) ++begin;
    if (begin < lineEnd_ && isOneOf(text_[begin], "\"'")) ++begin;
    std::size_t end = begin;
    while (end < lineEnd_ && (isBase64Url(text_[end]) || isOneOf(text_[end], "+/="))) ++end;
    if (end - begin < kLeastKeyPart) return;
    keyMembers_.push_back({symmetric ? Kind::secret : Kind::privateKey, begin, end});
}

void SecretScanner::closeWebKeys() {
    auto type = keyTypes_.begin();
    for (const auto& member : keyMembers_) {
        // The first type at or past kWebKeyReach before the member, then is it within reach.
        while (type != keyTypes_.end() && *type + kWebKeyReach < member.begin) ++type;
        if (type != keyTypes_.end() && *type <= member.end + kWebKeyReach)
            add(member.kind, member.begin, member.end);
    }
    keyMembers_.clear();
    keyTypes_.clear();
}

void SecretScanner::finish() {
    closeWebKeys();
    closeBlockValue();
    closeOpenKey();
    closeKeyTail();
    closeBlock();
    closeDump();
    if (puttyLines_ > 0) add(Kind::privateKey, puttyBegin_, puttyEnd_);
}

}  // namespace quorvel
