/*
 * Turns store and settings trouble into alert texts for the windows. Failed autosaves arrive
 * through the context's autosave-failed signal and leave once per streak through
 * signal_save_failed. The failing_ flag is shared by both connections: a failure sets it and any
 * successful save clears it. Settings damage reported by the defaults is handed out once through
 * takeSettingsNotice. At quit, checkBeforeQuit asks the context to save and answers with an alert
 * only when that save fails.
 */
#include "core/store/DataProblemNotices.h"

#include "base/Translation.h"
#include "core/store/ModelContext.h"
#include "core/store/StoreError.h"
#include "platform/UserDefaults.h"

namespace quorvel {

DataProblemNotices::DataProblemNotices(ModelContext& context,
                                       std::shared_ptr<UserDefaults> defaults)
    : context_(context), defaults_(std::move(defaults)) {
    failedConnection_ = context_.signal_autosave_failed().connect(
        [this](const StoreError& error) { autosaveFailed(error); });
    // Any successful save, autosave or not, ends the streak, so the next failed autosave alerts
    // again.
    savedConnection_ = context_.signal_saved().connect([this] { failing_ = false; });
}

DataProblemNotices::~DataProblemNotices() = default;

void DataProblemNotices::autosaveFailed(const StoreError& error) {
    // Retries of a failing autosave keep failing; only the first failure of a streak reaches the
    // user.
    if (failing_) return;
    failing_ = true;
    saveFailed_.emit(AlertText{
        _("Changes Could Not Be Saved"),
        compose(_("Quorvel could not write to its data store: %1\n\nYour changes are kept and "
                  "saved as soon as the store can be written again."),
                {error.description()}),
        {_("OK")}});
}

std::optional<AlertText> DataProblemNotices::takeSettingsNotice() {
    // The flag is set only once a notice is actually returned, so with no defaults or no damage
    // nothing is used up.
    if (settingsNoticeGiven_ || !defaults_ || !defaults_->damage()) return std::nullopt;
    settingsNoticeGiven_ = true;
    const auto& damage = *defaults_->damage();
    return AlertText{
        _("Settings Could Not Be Read"),
        compose(_("The settings file “%1” could not be used. %2\n\nQuorvel starts "
                  "with default settings. The old file is kept as “%3” when a "
                  "setting is next saved."),
                {defaults_->path().string(), damage.reason, damage.keptAs.filename().string()}),
        {_("OK")}};
}

void DataProblemNotices::checkBeforeQuit(std::function<void(std::optional<AlertText>)> answer) {
    // Nothing is unsaved, so the answer comes synchronously, before this call returns.
    if (!context_.hasChanges()) return answer(std::nullopt);
    // The guard on lifeline_ keeps the answer from running once this object is destroyed, even
    // though the save may finish on a later timer.
    context_.saveWhenFree(lifeline_.guard([answer = std::move(answer)](
                                              const std::optional<StoreError>& error) {
        if (!error) return answer(std::nullopt);
        answer(AlertText{_("Some Changes Could Not Be Saved"),
                         compose(_("Quorvel could not write to its data store: %1\n\nIf you quit "
                                   "now, these changes are lost."),
                                 {error->description()}),
                         {_("Quit Anyway"), _("Cancel")}});
    }));
}

}  // namespace quorvel
