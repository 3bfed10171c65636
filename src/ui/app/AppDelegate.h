#pragma once

#include <giomm/applicationcommandline.h>
#include <giomm/simpleaction.h>
#include <gtkmm/application.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ScopedConnection.h"
#include "core/terminal/TerminalEngineView.h"

namespace quorvel {

class AppContext;
class DataProblemPresenter;
class SettingsWindowController;
class WindowManager;

// Starts the program and runs its life: the menus' keys and application actions, the first
// window, links that start or reach the program, and the quit question. Main thread only.
class AppDelegate {
  public:
    // nonUnique keeps a second instance from joining a running one (tests run side by side).
    // The context outlives the delegate. terminals makes the tabs' terminal views (by default
    // the program's own; tests give views that reach their test server).
    explicit AppDelegate(AppContext& context, bool nonUnique = false,
                         TerminalEngineFactory terminals = {});
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    int run(int argc, char** argv);

    const Glib::RefPtr<Gtk::Application>& application() const { return application_; }
    AppContext& context() { return context_; }
    WindowManager& windowManager() { return *windowManager_; }
    // Made the first time Settings opens, else null.
    SettingsWindowController* settingsWindow() { return settingsWindow_.get(); }

    bool finishedLaunching() const { return finishedLaunching_; }
    const std::vector<std::string>& urlsPendingLaunch() const { return urlsPendingLaunch_; }

    void applicationDidFinishLaunching();
    void routeURL(const std::string& url);
    // Quits at once, or asks first while sessions are open.
    void applicationShouldTerminate();
    void toggleOptionAsMetaKey();
    // A link of the program's own scheme or an ssh link, after launch, in arrival order:
    // (lower-case scheme, link).
    sigc::signal<void(const std::string&, const std::string&)>& signal_open_url() {
        return signal_open_url_;
    }

  private:
    void startup();
    void activate();
    void open(const std::vector<Glib::RefPtr<Gio::File>>& files);
    int handleCommandLine(const Glib::RefPtr<Gio::ApplicationCommandLine>& commandLine);
    void addApplicationActions();
    void terminate();
    void endWhenReleased();
    void showAbout();
    void showSettings();

    AppContext& context_;
    Glib::RefPtr<Gtk::Application> application_;
    std::unique_ptr<WindowManager> windowManager_;
    std::unique_ptr<DataProblemPresenter> dataProblems_;
    std::unique_ptr<SettingsWindowController> settingsWindow_;
    Glib::RefPtr<Gio::SimpleAction> optionAsMetaAction_;
    bool finishedLaunching_ = false;
    std::vector<std::string> urlsPendingLaunch_;
    sigc::signal<void(const std::string&, const std::string&)> signal_open_url_;
    std::vector<ScopedConnection> connections_;
};

}  // namespace quorvel
