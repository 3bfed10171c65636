#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class AppSettings;
class UserDefaults;

// One entry of the model picker: what the list shows and the id it stands for.
struct ModelChoice {
    std::string id;
    std::string displayName;
};

// What the settings form uses of the keychain and of the model list. The keychain calls
// and fetchAndStore block, so the form runs them on worker threads; they report a failure
// by throwing an exception whose what() is the user-facing text. cachedModels and
// cacheDate are quick reads of the user defaults.
struct SettingsServices {
    std::function<std::optional<std::string>()> readKey;
    std::function<void(const std::string&)> saveKey;
    std::function<void()> deleteKey;
    // Fetches the service's model list with the key and workspace ID and, when it holds a
    // model, stores it as the cached list.
    std::function<std::vector<ModelChoice>(const std::string& key, const std::string& workspace)>
        fetchAndStore;
    std::function<std::vector<ModelChoice>()> cachedModels;
    std::function<std::optional<std::chrono::system_clock::time_point>()> cacheDate;
    // Why the on-device model cannot be chosen, in a few words; none when it can.
    std::function<std::optional<std::string>()> onDeviceUnavailable;

    // The program's keychain item and the Claude model list kept in defaults.
    static SettingsServices standard(std::shared_ptr<UserDefaults> defaults);
};

// The state and actions of the settings window beyond the settings themselves: the key
// field, the two status texts and the model list. It lives as long as the window, so all of
// it survives closing and reopening. Main thread only; work that may block runs on worker
// threads and reports back here only while the form still exists.
class SettingsForm : public std::enable_shared_from_this<SettingsForm> {
  public:
    static std::shared_ptr<SettingsForm> create(AppSettings& settings, SettingsServices services);
    SettingsForm(const SettingsForm&) = delete;
    SettingsForm& operator=(const SettingsForm&) = delete;

    AppSettings& settings() { return settings_; }

    const std::string& apiKey() const { return apiKey_; }
    void setAPIKey(std::string text);
    // A non-empty key is known to be in the keychain. The field never holds it.
    bool keyStored() const { return keyStored_; }
    // A save or removal is running; the key buttons wait for it.
    bool keyBusy() const { return keyBusy_; }
    // A key of blanks only is no key.
    bool canSaveKey() const { return !trimmedKey().empty() && !keyBusy_; }
    // Only a stored key can be removed.
    bool canRemoveKey() const { return keyStored_ && !keyBusy_; }
    const std::optional<std::string>& keyStatus() const { return keyStatus_; }

    // Why the on-device backend cannot be chosen here, when it cannot.
    std::optional<std::string> onDeviceUnavailable() const {
        return services_.onDeviceUnavailable ? services_.onDeviceUnavailable() : std::nullopt;
    }

    const std::vector<ModelChoice>& models() const { return models_; }
    const std::optional<std::string>& modelStatus() const { return modelStatus_; }
    bool isRefreshing() const { return isRefreshing_; }

    // The picker's entries: the models, then the current setting when no model has its id
    // (showing "None" for an empty setting). selectedPickerEntry is the setting's entry.
    std::vector<std::string> pickerEntries() const;
    std::size_t selectedPickerEntry() const;
    // The user picked an entry; the extra entry is the setting as it is.
    void pickEntry(std::size_t index);

    void saveKey();
    void removeKey();
    void refreshModels();
    // The window came on screen.
    void loadStoredState();

    // Any of the state above changed.
    sigc::signal<void()>& signal_changed() { return changed_; }

  private:
    SettingsForm(AppSettings& settings, SettingsServices services);
    void changed() { changed_.emit(); }
    void runKeyChange(std::function<void()> work, std::string doneStatus, std::string failureText,
                      bool storedAfter);
    void fetchModels(std::string key);
    std::string trimmedKey() const;

    AppSettings& settings_;
    SettingsServices services_;
    std::string apiKey_;
    bool keyStored_ = false;
    bool keyBusy_ = false;
    std::optional<std::string> keyStatus_;
    std::vector<ModelChoice> models_;
    std::optional<std::string> modelStatus_;
    bool isRefreshing_ = false;
    sigc::signal<void()> changed_;
};

// The date of a cached model list as the status shows it: the locale's abbreviated date
// and short time.
std::string formatListDate(std::chrono::system_clock::time_point date);

}  // namespace quorvel
