/*
 * Picks the command-assistant backend from the settings and runs a suggestion on a worker thread
 * with main-thread callbacks.
 */
#include "core/assistant/CommandAssistant.h"

#include "core/assistant/ClaudeAssistant.h"
#include "core/assistant/FoundationModelsAssistant.h"
#include "core/store/AppSettings.h"

namespace quorvel {

std::shared_ptr<const CommandAssistant> makeCommandAssistant(const AppSettings& settings) {
    // Any backend value other than claude gets the on-device assistant.
    if (settings.assistantBackend() == AssistantBackend::claude)
        return std::make_shared<const ClaudeAssistant>(settings.claudeModel(),
                                                       settings.claudeWorkspaceID());
    return std::make_shared<const FoundationModelsAssistant>();
}

Task suggestInBackground(std::shared_ptr<const CommandAssistant> assistant, std::string request,
                         AssistantContext context, std::function<void(CommandSuggestion)> onDone,
                         std::function<void(std::exception_ptr)> onError) {
    // The captured shared pointer keeps the backend alive as long as the task; runInBackground's
    // default pool and priority apply here.
    return runInBackground<CommandSuggestion>(
        [assistant = std::move(assistant), request = std::move(request),
         context = std::move(context)](const CancellationToken& cancel) {
            return assistant->suggest(request, context, cancel);
        },
        std::move(onDone), std::move(onError));
}

}  // namespace quorvel
