/*
 * Turns text into findings and findings into redacted text. find runs the scanner from offset 0
 * into a fresh buffer set, then merged sorts the raw findings and fuses overlapping ones. redacted
 * splices markers in place of findings that are sorted and apart, which is what merged yields.
 * modelName feeds marker, and userName gives untranslated labels for the user.
 */
#include "core/assistant/SecretScan.h"

#include <algorithm>

#include "base/Translation.h"
#include "core/assistant/SecretScanner.h"

namespace quorvel::SecretScan {

using Findings = std::vector<Finding>;

// Ties at one start put the longer reading first, so later overlaps extend it. Example: password
// [5,20) and private key [10,30) become one private key [5,30).
Findings merged(Findings findings) {
    std::sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.begin != b.begin) return a.begin < b.begin;
        // Of two readings of the same text the more telling one names it.
        return a.end != b.end ? a.end > b.end : a.kind < b.kind;
    });
    Findings out;
    for (const auto& finding : findings) {
        // Empty or reversed ranges carry nothing to hide and are dropped.
        if (finding.end <= finding.begin) continue;
        // Overlap is strict: [0,5) and [5,9) stay two findings, so touching secrets keep their own
        // markers.
        if (!out.empty() && finding.begin < out.back().end) {
            out.back().end = std::max(out.back().end, finding.end);
            if (finding.kind == Kind::privateKey) out.back().kind = Kind::privateKey;
            continue;
        }
        out.push_back(finding);
    }
    return out;
}

std::vector<Finding> find(std::string_view text) {
    Findings findings;
    SecretScanBuffers buffers;
    SecretScanner(text, 0, buffers, findings).run();
    return merged(std::move(findings));
}

std::string redacted(std::string_view text, const std::vector<Finding>& findings) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // Findings are taken as sorted, apart and inside text; at is where the last replaced range
    // ended.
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

// Kind::secret breaks out to the shared "secret" return below.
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

// N_ only marks the strings; the caller translates them when showing them.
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
