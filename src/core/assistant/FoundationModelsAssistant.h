#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/assistant/CommandAssistant.h"
#include "core/assistant/OnDeviceLanguageModel.h"

namespace quorvel {

// The command assistant on the computer's own language model: no network, no key. Each
// request opens a fresh session, so requests share no history.
class FoundationModelsAssistant : public CommandAssistant {
  public:
    static const char* const kInstructions;
    static constexpr std::size_t kRecentOutputCharacters = 1500;

    explicit FoundationModelsAssistant(
        std::shared_ptr<const OnDeviceLanguageModel> model = OnDeviceLanguageModel::systemDefault())
        : model_(std::move(model)) {}

    // Throws AssistantError::unavailable when the model cannot be used, AssistantError::failed
    // for a generation error, and passes any other error on.
    CommandSuggestion suggest(const std::string& request, const AssistantContext& context,
                              const CancellationToken& cancel) const override;

    // The session line, the last 1500 characters of shared terminal text, the request line.
    static std::string prompt(const std::string& request, const AssistantContext& context);
    static GenerationSchema schema();
    // What keeps the model from answering, in the words of the assistant panel (which points to
    // Settings) or, short, of the backend choice in Settings; none while it is available.
    static std::optional<std::string> unavailableMessage(const OnDeviceLanguageModel& model);
    static std::optional<std::string> unavailableReason(const OnDeviceLanguageModel& model);

  private:
    std::shared_ptr<const OnDeviceLanguageModel> model_;
};

}  // namespace quorvel
