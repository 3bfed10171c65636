#pragma once

#include <gtkmm/application.h>

#include <functional>
#include <memory>

#include "base/ScopedConnection.h"
#include "core/store/DataProblemNotices.h"

namespace quorvel {

class ModelContext;
class UserDefaults;

// Shows the notices of DataProblemNotices over the key window, and holds back the end of the
// program while changes that could not be saved would be lost. Main thread only.
class DataProblemPresenter {
  public:
    // reopen opens a window again when the user keeps the program running after its last
    // window closed.
    DataProblemPresenter(Glib::RefPtr<Gtk::Application> application, ModelContext& context,
                         std::shared_ptr<UserDefaults> defaults, std::function<void()> reopen);
    ~DataProblemPresenter();
    DataProblemPresenter(const DataProblemPresenter&) = delete;
    DataProblemPresenter& operator=(const DataProblemPresenter&) = delete;

    // Tells the user, once, about a settings file that could not be used.
    void showSettingsNotice();
    // Runs quit at once, or after the user agreed to lose changes that could not be saved.
    void confirmQuit(std::function<void()> quit);

  private:
    void lastWindowClosed();
    void askBeforeLosingChanges(const AlertText& alert, std::function<void(bool)> answered);
    Gtk::Window* parent() const;

    Glib::RefPtr<Gtk::Application> application_;
    DataProblemNotices notices_;
    std::function<void()> reopen_;
    bool quitting_ = false;
    bool asking_ = false;
    ScopedConnection failedConnection_;
    ScopedConnection windowRemovedConnection_;
};

}  // namespace quorvel
