/*
 * Builds the form's standard services. The key calls all go to the API key store under the one
 * account kAPIKeyAccount. The model calls go to ClaudeModels, reading and writing the shared user
 * defaults, which each lambda holds by its own shared pointer so that they outlive the caller.
 */
#include "core/assistant/ClaudeModels.h"
#include "core/assistant/FoundationModelsAssistant.h"
#include "core/assistant/SettingsForm.h"
#include "core/store/APIKeyStore.h"

namespace quorvel {

namespace {

// Keeps the models' order and carries over only the id and display name.
std::vector<ModelChoice> choices(const std::vector<ClaudeModel>& models) {
    std::vector<ModelChoice> result;
    for (const auto& model : models) result.push_back({model.id, model.displayName});
    return result;
}

}  // namespace

SettingsServices SettingsServices::standard(std::shared_ptr<UserDefaults> defaults) {
    SettingsServices services;
    services.readKey = [] { return readAPIKey(kAPIKeyAccount); };
    services.saveKey = [](const std::string& key) { saveAPIKey(key, kAPIKeyAccount); };
    services.deleteKey = [] { deleteAPIKey(kAPIKeyAccount); };
    // The user defaults take writes from any thread, so the list is kept where it arrives.
    services.fetchAndStore = [defaults](const std::string& key, const std::string& workspace) {
        // The fetch and the cache save run together on the worker thread that calls fetchAndStore.
        auto models = ClaudeModels::fetch(key, workspace, CancellationToken());
        ClaudeModels::saveCache(models, *defaults);
        return choices(models);
    };
    services.cachedModels = [defaults] { return choices(ClaudeModels::cachedModels(*defaults)); };
    services.cacheDate = [defaults] { return ClaudeModels::cacheDate(*defaults); };
    // Asked afresh on each call, so the answer follows the system's current state.
    services.onDeviceUnavailable = [] {
        return FoundationModelsAssistant::unavailableReason(
            *OnDeviceLanguageModel::systemDefault());
    };
    return services;
}

}  // namespace quorvel
