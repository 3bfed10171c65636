/*
 * Chooses the panel from the backend, whether a key is stored, and the state of the on-device
 * model.
 */
#include "core/assistant/AssistantPanelChoice.h"

#include "core/assistant/AssistantError.h"

namespace quorvel {

AssistantPanelChoice AssistantPanelChoice::choose(
    AssistantBackend backend, bool keyStored,
    const std::optional<std::string>& onDeviceUnavailable) {
    if (backend == AssistantBackend::claude) {
        if (keyStored) return {Kind::agent, ""};
        // The setup message reuses the text of the missing-key error.
        return {Kind::setup, AssistantError::missingAPIKey().what()};
    }
    if (onDeviceUnavailable) return {Kind::setup, *onDeviceUnavailable};
    return {Kind::suggestions, ""};
}

}  // namespace quorvel
