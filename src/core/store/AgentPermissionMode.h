#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quorvel {

// The agent's approval mode: which commands run without asking first.
enum class AgentPermissionMode { ask, autoReadOnly, autoRun };

inline constexpr std::array<AgentPermissionMode, 3> kAllAgentPermissionModes{
    AgentPermissionMode::ask, AgentPermissionMode::autoReadOnly, AgentPermissionMode::autoRun};

constexpr std::string_view rawValue(AgentPermissionMode mode) {
    switch (mode) {
        case AgentPermissionMode::ask:
            return "ask";
        case AgentPermissionMode::autoReadOnly:
            return "autoReadOnly";
        case AgentPermissionMode::autoRun:
            return "autoRun";
    }
    return "autoReadOnly";
}

// A mode is identified by its raw value.
constexpr std::string_view id(AgentPermissionMode mode) { return rawValue(mode); }

// Only the exact raw values name a mode.
constexpr std::optional<AgentPermissionMode> agentPermissionModeFromRawValue(
    std::string_view text) {
    for (auto mode : kAllAgentPermissionModes)
        if (rawValue(mode) == text) return mode;
    return std::nullopt;
}

}  // namespace quorvel
