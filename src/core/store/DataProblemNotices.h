#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Lifeline.h"
#include "base/ScopedConnection.h"
#include "core/util/AlertText.h"

namespace quorvel {

class ModelContext;
class StoreError;
class UserDefaults;

// Decides when the user hears that saved data is in trouble, so that the windows only show
// what it hands them: once when autosaves start failing (and again only after one has
// succeeded), once for a settings file that could not be used, and at quit while changes are
// still unsaved. Main thread only.
class DataProblemNotices {
  public:
    DataProblemNotices(ModelContext& context, std::shared_ptr<UserDefaults> defaults);
    ~DataProblemNotices();
    DataProblemNotices(const DataProblemNotices&) = delete;
    DataProblemNotices& operator=(const DataProblemNotices&) = delete;

    // The first failed autosave of a streak: show this alert now.
    sigc::signal<void(const AlertText&)>& signal_save_failed() { return saveFailed_; }
    // True from a failed autosave until the next save succeeds.
    bool failing() const { return failing_; }

    // The notice about a settings file that could not be used; given once, then nothing.
    std::optional<AlertText> takeSettingsNotice();

    // Writes what is pending, waiting a little for a file locked elsewhere without blocking
    // the main loop. answer gets, when that fails, the alert to show before quitting, whose
    // first button quits anyway and last one cancels; nothing when quitting loses nothing.
    // It comes at once when nothing needs waiting for, and never after this object is gone.
    void checkBeforeQuit(std::function<void(std::optional<AlertText>)> answer);

  private:
    void autosaveFailed(const StoreError& error);

    ModelContext& context_;
    std::shared_ptr<UserDefaults> defaults_;
    bool failing_ = false;
    bool settingsNoticeGiven_ = false;
    sigc::signal<void(const AlertText&)> saveFailed_;
    ScopedConnection failedConnection_;
    ScopedConnection savedConnection_;
    Lifeline lifeline_;
};

}  // namespace quorvel
