#include "core/assistant/SettingsForm.h"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <exception>

#include "base/Task.h"
#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/store/AppSettings.h"
#include "core/util/ErrorDescription.h"
#include "core/util/UserLocale.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

// Runs work on a worker thread and hands its result to the form, if the form is still
// there. Nothing keeps the task: it runs to its end even when the window closes.
template <class T>
void runDetached(std::weak_ptr<SettingsForm> form, std::function<T()> work,
                 std::function<void(SettingsForm&, T)> onDone,
                 std::function<void(SettingsForm&, std::string)> onError) {
    runInBackground<T>([work = std::move(work)](const CancellationToken&) { return work(); },
                       [form, onDone = std::move(onDone)](T result) {
                           if (auto alive = form.lock()) onDone(*alive, std::move(result));
                       },
                       [form, onError = std::move(onError)](std::exception_ptr error) {
                           if (auto alive = form.lock()) onError(*alive, errorDescription(error));
                       })
        .release();
}

}  // namespace

std::shared_ptr<SettingsForm> SettingsForm::create(AppSettings& settings,
                                                   SettingsServices services) {
    return std::shared_ptr<SettingsForm>(new SettingsForm(settings, std::move(services)));
}

SettingsForm::SettingsForm(AppSettings& settings, SettingsServices services)
    : settings_(settings), services_(std::move(services)), models_(services_.cachedModels()) {}

void SettingsForm::setAPIKey(std::string text) {
    if (text == apiKey_) return;
    apiKey_ = std::move(text);
    changed();
}

// The key goes in without the blanks and line breaks that a paste brings around it. A
// failed save says so and leaves the field as it was.
void SettingsForm::saveKey() {
    if (!canSaveKey()) return;
    runKeyChange([save = services_.saveKey, key = trimmedKey()] { save(key); },
                 _("Key saved to your keyring."), _("The key could not be saved: %1"), true);
}

std::string SettingsForm::trimmedKey() const {
    return std::string(trimmedText(apiKey_, Utf8Text::isWhiteSpace));
}

void SettingsForm::removeKey() {
    if (keyBusy_) return;
    apiKey_.clear();
    runKeyChange(services_.deleteKey, _("Key removed."), _("The key could not be removed: %1"),
                 false);
}

// One key change at a time, so a save and a removal cannot overtake each other.
void SettingsForm::runKeyChange(std::function<void()> work, std::string doneStatus,
                                std::string failureText, bool storedAfter) {
    keyBusy_ = true;
    changed();
    runDetached<bool>(
        weak_from_this(),
        [work = std::move(work)] {
            work();
            return true;
        },
        [doneStatus, storedAfter](SettingsForm& form, bool) {
            form.keyBusy_ = false;
            // The key is in the keychain now; the form does not hold on to it.
            form.apiKey_.clear();
            form.keyStored_ = storedAfter;
            form.keyStatus_ = doneStatus;
            form.changed();
            form.settings_.signal_api_key_changed().emit();
        },
        [failureText](SettingsForm& form, std::string message) {
            form.keyBusy_ = false;
            form.keyStatus_ = compose(failureText, {message});
            form.changed();
        });
}

// The refresh uses the key in the keychain, not the field's text.
void SettingsForm::refreshModels() {
    if (isRefreshing_) return;
    isRefreshing_ = true;
    modelStatus_.reset();
    changed();
    runDetached<std::optional<std::string>>(
        weak_from_this(), services_.readKey,
        [](SettingsForm& form, std::optional<std::string> key) {
            if (!key || key->empty()) {
                form.isRefreshing_ = false;
                form.modelStatus_ = _("Save an API key first");
                form.changed();
                return;
            }
            form.fetchModels(std::move(*key));
        },
        [](SettingsForm& form, std::string message) {
            form.isRefreshing_ = false;
            form.modelStatus_ = std::move(message);
            form.changed();
        });
}

void SettingsForm::fetchModels(std::string key) {
    runDetached<std::vector<ModelChoice>>(
        weak_from_this(),
        [fetch = services_.fetchAndStore, key = std::move(key),
         workspace = settings_.claudeWorkspaceID()] { return fetch(key, workspace); },
        [](SettingsForm& form, std::vector<ModelChoice> models) {
            form.modelStatus_ = compose(ngettext("%1 model", "%1 models", models.size()),
                                        {std::to_string(models.size())});
            // An empty answer keeps the list there was: a picker with no model to pick
            // helps nobody.
            if (!models.empty()) form.models_ = std::move(models);
            form.isRefreshing_ = false;
            form.changed();
        },
        [](SettingsForm& form, std::string message) {
            form.modelStatus_ = std::move(message);
            form.isRefreshing_ = false;
            form.changed();
        });
}

void SettingsForm::loadStoredState() {
    models_ = services_.cachedModels();
    if (auto date = services_.cacheDate())
        modelStatus_ = compose(_("List from %1"), {formatListDate(*date)});
    changed();
    runDetached<bool>(
        weak_from_this(),
        [read = services_.readKey] {
            auto key = read();
            return key && !key->empty();
        },
        [](SettingsForm& form, bool stored) {
            // A save or removal that started meanwhile knows better.
            if (form.keyBusy_ || form.keyStored_ == stored) return;
            form.keyStored_ = stored;
            form.changed();
        },
        [](SettingsForm&, std::string) {});
}

std::vector<std::string> SettingsForm::pickerEntries() const {
    std::vector<std::string> entries;
    for (const auto& model : models_) entries.push_back(model.displayName);
    const auto& current = settings_.claudeModel();
    if (std::ranges::none_of(models_, [&](const auto& model) { return model.id == current; }))
        entries.push_back(current.empty() ? _("None") : current);
    return entries;
}

std::size_t SettingsForm::selectedPickerEntry() const {
    const auto& current = settings_.claudeModel();
    auto found =
        std::ranges::find_if(models_, [&](const auto& model) { return model.id == current; });
    return static_cast<std::size_t>(found - models_.begin());
}

void SettingsForm::pickEntry(std::size_t index) {
    if (index < models_.size()) settings_.setClaudeModel(models_[index].id);
}

std::string formatListDate(std::chrono::system_clock::time_point date) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, userLocale(LocaleCategory::time)));
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    if (!format) return std::to_string(milliseconds / 1000);
    icu::UnicodeString text;
    format->format(static_cast<UDate>(milliseconds), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace quorvel
