#pragma once

#include <optional>
#include <string>

#include "core/store/AssistantBackend.h"

namespace quorvel {

// What the assistant panel under a terminal shows: the agent, the one-command assistant, or
// the one thing that stands in the way of both with a way to Settings.
struct AssistantPanelChoice {
    enum class Kind { agent, suggestions, setup };

    Kind kind = Kind::suggestions;
    // For setup: what to do, in the user's words.
    std::string message;

    // onDeviceUnavailable is why the on-device model cannot be used, when it cannot.
    static AssistantPanelChoice choose(AssistantBackend backend, bool keyStored,
                                       const std::optional<std::string>& onDeviceUnavailable);

    friend bool operator==(const AssistantPanelChoice&, const AssistantPanelChoice&) = default;
};

}  // namespace quorvel
