#include <stdexcept>

#include "core/store/APIKeyStore.h"
#include "ui/assistant/SettingsForm.h"

namespace quorvel {

SettingsServices SettingsServices::standard() {
    SettingsServices services;
    services.readKey = [] { return readAPIKey(kAPIKeyAccount); };
    services.saveKey = [](const std::string& key) { saveAPIKey(key, kAPIKeyAccount); };
    services.deleteKey = [] { deleteAPIKey(kAPIKeyAccount); };
    services.fetchAndStore = [](const std::string&,
                                const std::string&) -> std::vector<ModelChoice> {
        throw std::runtime_error("The model list is not available.");
    };
    services.cachedModels = [] { return std::vector<ModelChoice>{}; };
    services.cacheDate = [] { return std::optional<std::chrono::system_clock::time_point>{}; };
    return services;
}

}  // namespace quorvel
