#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quorvel {

// Which backend the command assistant uses; claude also enables the agent when an API key
// is stored.
enum class AssistantBackend { onDevice, claude };

inline constexpr std::array<AssistantBackend, 2> kAllAssistantBackends{AssistantBackend::onDevice,
                                                                       AssistantBackend::claude};

constexpr std::string_view rawValue(AssistantBackend backend) {
    switch (backend) {
        case AssistantBackend::onDevice:
            return "onDevice";
        case AssistantBackend::claude:
            return "claude";
    }
    return "onDevice";
}

// The identifier of a backend is its raw value.
constexpr std::string_view id(AssistantBackend backend) { return rawValue(backend); }

// Only the exact raw values name a backend.
constexpr std::optional<AssistantBackend> assistantBackendFromRawValue(std::string_view text) {
    for (auto backend : kAllAssistantBackends)
        if (rawValue(backend) == text) return backend;
    return std::nullopt;
}

}  // namespace quorvel
