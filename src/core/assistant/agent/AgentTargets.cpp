/*
 * Builds the list of places the agent can act on from the open tabs, and maps a tool's host text
 * back to one of them. makeTargets puts this computer first under the local key, then adds one
 * target per distinct saved SSH host. Each host key is chosen so that no two keys fold to the same
 * lowercase text and none folds to a local alias. resolveTarget then turns the model's text into
 * an index within a list of such keys.
 */
#include "core/assistant/agent/AgentTargets.h"

#include <array>
#include <set>
#include <string_view>

#include "base/TrimmedText.h"
#include "core/ssh/LocalToolRunner.h"
#include "core/ssh/SSHArguments.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/TextRules.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

constexpr std::array<std::string_view, 6> kLocalAliases{"local",         "localhost", "this mac",
                                                        "this computer", "mac",       "here"};

// A key for the host that no other key, nor a name of this computer, matches apart from
// letter case.
std::string distinctKey(const SSHHost& host, const std::set<std::string>& taken) {
    auto isFree = [&](const std::string& key) {
        const std::string folded = TextRules::lowercased(key);
        // Keys are compared folded to lowercase, so "Web" is not free once "web" is taken, and a
        // host named "Here" never keeps its bare name.
        return !taken.contains(folded) && !isLocalAlias(folded);
    };
    if (isFree(host.name())) return host.name();
    const std::string withDestination = host.name() + " (" + SSHArguments::destination(host) + ")";
    std::string key = withDestination;
    // Numbering starts at 2: a second host named web gets "web (DEST)", and if that is taken too,
    // "web (DEST) 2", then "web (DEST) 3".
    for (int n = 2; !isFree(key); ++n) key = withDestination + " " + std::to_string(n);
    return key;
}

}  // namespace

bool isLocalAlias(const std::string& text) {
    const std::string folded = TextRules::lowercased(text);
    for (auto alias : kLocalAliases)
        if (folded == alias) return true;
    return false;
}

std::vector<AgentTarget> makeTargets(
    const std::vector<std::shared_ptr<TerminalSession>>& sessions) {
    std::shared_ptr<TerminalSession> firstLocal;
    for (const auto& session : sessions)
        if (session && session->kind().isLocal()) {
            firstLocal = session;
            break;
        }
    // This computer's runner is made on each call, not taken from a tab, so its target exists even
    // with no local tab; its session is then null.
    const auto local = std::make_shared<const LocalToolRunner>();
    std::vector<AgentTarget> targets{
        {AgentTarget::kLocalKey, local->displayName(), local, firstLocal}};

    // Seeded with the local key; each new key goes in lowercased, the form isFree looks up.
    std::set<std::string> takenKeys{AgentTarget::kLocalKey};
    // Hosts are told apart by the address of the SSHHost object a tab refers to.
    std::set<const SSHHost*> seenHosts;
    for (const auto& session : sessions) {
        if (!session || !session->kind().isSSH()) continue;
        const SSHHost& host = *session->kind().host();
        // A second tab to the same saved host adds nothing: the earlier tab stands for it.
        if (!seenHosts.insert(&host).second) continue;
        std::string key = distinctKey(host, takenKeys);
        takenKeys.insert(TextRules::lowercased(key));
        std::shared_ptr<const HostToolRunner> runner = session->toolRunner();
        targets.push_back(
            {std::move(key), SSHArguments::destination(host), std::move(runner), session});
    }
    return targets;
}

TargetResolution resolveTarget(const std::optional<std::string>& host,
                               const std::vector<std::string>& keys) {
    TargetResolution outcome;
    if (!host) return outcome;
    // Absent text, or text that is only whitespace, leaves the kind unspecified.
    const std::string wanted = std::string(trimmedText(*host, Utf8Text::isWhiteSpace));
    if (wanted.empty()) return outcome;

    auto found = [&](std::size_t index) {
        outcome.kind = TargetResolution::Kind::index;
        outcome.index = index;
        return outcome;
    };
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == wanted) return found(i);
    const std::string folded = TextRules::lowercased(wanted);
    // Example: with keys local and web, " Localhost " has no exact match, folds to an alias and
    // resolves to local's index; "WEB" reaches the folded pass below.
    if (isLocalAlias(folded))
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (TextRules::lowercased(keys[i]) == AgentTarget::kLocalKey) return found(i);
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (TextRules::lowercased(keys[i]) == folded) return found(i);

    outcome.kind = TargetResolution::Kind::unknownHost;
    // Every key is returned so the reply can list them.
    outcome.keys = keys;
    return outcome;
}

}  // namespace quorvel
