#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class HostToolRunner;
class TerminalSession;

// One place the agent can reach: this computer, or a saved host with an open ssh tab.
struct AgentTarget {
    static constexpr const char* kLocalKey = "local";

    // How the model names the target in a tool's "host" field.
    std::string key;
    std::string description;
    std::shared_ptr<const HostToolRunner> runner;
    // The tab behind the target; for this computer the first local tab, if any.
    std::shared_ptr<TerminalSession> session;
};

// The targets for the open tabs, given in window order: this computer first, then one per
// saved host, in the order of its first tab. Keys never collide apart from letter case, nor
// with the names that stand for this computer, so a host whose name would collide gets its
// destination added to its key.
std::vector<AgentTarget> makeTargets(const std::vector<std::shared_ptr<TerminalSession>>& sessions);

// Where a tool's "host" text points within a list of target keys.
struct TargetResolution {
    enum class Kind { index, unspecified, unknownHost };
    Kind kind = Kind::unspecified;
    std::size_t index = 0;
    // For an unknown host: every key, in list order.
    std::vector<std::string> keys;
};

// A key written exactly wins; then the names of this computer ("local", "localhost",
// "this mac", "this computer", "mac", "here"); then a key apart from letter case. No prefix
// matches.
TargetResolution resolveTarget(const std::optional<std::string>& host,
                               const std::vector<std::string>& keys);

// Whether the text (in any letter case) is one of the names that stand for this computer.
bool isLocalAlias(const std::string& text);

}  // namespace quorvel
