#include "core/assistant/SecretRules.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/assistant/SecretForms.h"

namespace quorvel::SecretRules {

namespace {

// A word in any letter case: [Bb][Ee]…; between letters, what a name may put between its
// words (db_pass_word folds to dbpassword) where apart is given.
std::string anyCase(std::string_view word, std::string_view apart = {}) {
    std::string pattern;
    for (char c : word) {
        if (!pattern.empty()) pattern.append(apart);
        if (c >= 'a' && c <= 'z')
            pattern.append("[").append(1, static_cast<char>(c - 'a' + 'A')).append(1, c) += ']';
        else
            pattern += c;
    }
    return pattern;
}

// What stands before a key's body line (a diff's mark, a quote, an indent) and after it.
constexpr std::string_view kLead = "[[:blank:]+<>|#\"'-]*";
constexpr std::string_view kTrail = "[[:blank:]\r\"',$]*";
// A line of base64 as a key's body has it, maybe after a file name or line number ("12:"): at
// least eight of its letters, or fewer with padding.
std::vector<std::string> base64Lines() {
    const std::string prefix = std::string("^").append(kLead).append("([^[:blank:]:]*:)?");
    return {prefix + "[\\A-Za-z0-9+/=]{8,}" + std::string(kTrail) + "$",
            prefix + "[\\A-Za-z0-9+/]*=[\\=]*" + std::string(kTrail) + "$"};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Rule> makeRules() {
    // A setting's name that says its value is secret, then what assigns it.
    std::string names;
    for (const auto ending : SecretForms::secretNameEndings())
        names.append(names.empty() ? "(" : "|").append(anyCase(ending, "[_.-]*"));
    names += ")[_.-]*[\"']?[[:blank:]]*[:=]";

    std::vector<Rule> rules = {
        {"private key block",
         joined({"----[^-]+----",
                 "^" + std::string(kLead) + "(Proc-Type|DEK-Info|Comment|Version|Hash|Charset):"},
                base64Lines())},
        {"key body", base64Lines()},
        {"PuTTY key", {"Private-Lines:"}},
        // DER (PKCS#1, PKCS#8, SEC 1, PKCS#12) and OpenSSH's own format, from a file's start.
        {"binary key", {"^0[\x81-\x84]", "^0.\x02\x01", "^openssh-key-v1"}},
        {"web key",
         {"kty[\"']?[[:blank:]]*[:=]",
          "(^|[^A-Za-z0-9_.-])(d|p|q|dp|dq|qi|k)[\"']?[[:blank:]]*[:=][[:blank:]]*[\"']?"
          "[A-Za-z0-9_+/=-]{16}"}},
        // A JSON web token, and JSON kept as base64 (a docker login's configuration).
        {"web token", {"eyJ[A-Za-z0-9_+/-]{7}"}},
        {"bearer token", {anyCase("bearer") + "[[:blank:]]"}},
        {"authorization", {anyCase("authorization") + ":"}},
        {"password in a URL", {"://[^/@[:blank:]\"']*:[^/@[:blank:]\"']*@"}},
        {"secret setting", {names, "[\"']" + anyCase("auth") + "[\"'][[:blank:]]*[:=]"}},
        {"netrc", {"^[[:blank:]]*(machine|default|login|password|account)"}},
        {"pgpass", {"^[^ ]*:([0-9]+|\\*):[^ ]*$"}},
        {"password hash", {"^[^ ]*:\\$[^ ]*\\$[^ ]*\\$"}},
        // A key kept encoded in a setting (a kubeconfig's client-key-data): base64 of a key's
        // marker or of OpenSSH's format at each of the three offsets, base64 of DER, and hex.
        {"encoded key",
         {"(LS0tLS1CRUdJT|0tLS0tQkVHSU|tLS0tLUJFR0lO)",
          "(b3BlbnNzaC1rZXktdj|9wZW5zc2gta2V5LXYx|vcGVuc3NoLWtleS12M)",
          "(^|[^A-Za-z0-9+/])M[A-Za-z0-9+/]{19}", "2[dD]2[dD]2[dD]2[dD]2[dD]",
          "30(8[1-4]([0-9a-fA-F]{2}){1,4}|[0-7][0-9a-fA-F])020[0-3]"}},
        // A dump with offsets (xxd, hexdump -C, od) of a file that held a secret.
        {"dump", {"^[0-9a-fA-F]{6,16}[: ]"}},
    };
    for (const auto& token : SecretForms::tokenShapes()) {
        std::string pattern;
        for (char c : token.prefix) {
            if (c == '.') pattern += '\\';
            pattern += c;
        }
        // Enough of the tail to tell a token from text: grep compiles each repetition.
        const std::size_t tail = std::min<std::size_t>(token.least, 16);
        pattern.append(token.tailPattern).append("{").append(std::to_string(tail)) += '}';
        rules.push_back({"token " + std::string(token.prefix), {std::move(pattern)}});
    }
    return rules;
}

}  // namespace

const std::vector<Rule>& rules() {
    static const std::vector<Rule> all = makeRules();
    return all;
}

const Rule* rule(std::string_view name) {
    const auto& all = rules();
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const Rule& r) { return r.name == name; });
    return found == all.end() ? nullptr : &*found;
}

namespace {

// A pattern that is an opening of letters and then a class repeated ("ghp_[A-Za-z0-9]{30}"): the
// opening and the rest, which patterns of the same class share.
std::optional<std::pair<std::string, std::string>> openingAndTail(const std::string& pattern) {
    const auto open = pattern.find('[');
    if (open == 0 || open == std::string::npos) return std::nullopt;
    for (std::size_t i = 0; i < open; ++i) {
        const char c = pattern[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '\\' || c == '.';
        // A dot counts only as escaped: "SG\\.".
        if (!plain || (c == '.' && (i == 0 || pattern[i - 1] != '\\'))) return std::nullopt;
    }
    const auto close = pattern.find("]{", open);
    if (close == std::string::npos || !pattern.ends_with('}') ||
        pattern.find_first_not_of("0123456789", close + 2) != pattern.size() - 1)
        return std::nullopt;
    return std::pair{pattern.substr(0, open), pattern.substr(open)};
}

}  // namespace

std::string hostPattern(const std::vector<const Rule*>& chosen) {
    std::vector<const Rule*> from = chosen;
    if (from.empty())
        for (const auto& r : rules()) from.push_back(&r);
    std::vector<std::string> patterns;
    // Openings that share what follows them are one pattern: grep compiles the repetitions
    // once rather than once each.
    std::vector<std::pair<std::string, std::vector<std::string>>> byTail;
    for (const Rule* r : from)
        for (const auto& line : r->lines) {
            if (const auto split = openingAndTail(line)) {
                auto group = std::find_if(byTail.begin(), byTail.end(),
                                          [&](const auto& g) { return g.first == split->second; });
                if (group == byTail.end()) group = byTail.insert(byTail.end(), {split->second, {}});
                if (std::find(group->second.begin(), group->second.end(), split->first) ==
                    group->second.end())
                    group->second.push_back(split->first);
            } else if (std::find(patterns.begin(), patterns.end(), line) == patterns.end()) {
                patterns.push_back(line);
            }
        }
    for (const auto& [tail, openings] : byTail) {
        std::string alternatives;
        for (const auto& opening : openings)
            alternatives.append(alternatives.empty() ? "(" : "|").append(opening);
        patterns.push_back(alternatives.append(")").append(tail));
    }
    std::string pattern;
    for (const auto& line : patterns)
        pattern.append(pattern.empty() ? "(" : "|(").append(line) += ')';
    return pattern;
}

}  // namespace quorvel::SecretRules
