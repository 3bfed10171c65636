#include "ui/app/AppDelegate.h"

#include <adwaita.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/Translation.h"
#include "core/app/AppContext.h"
#include "core/files/DragCopies.h"
#include "core/files/FileTransfer.h"
#include "core/files/PrivateTempFolder.h"
#include "core/sidebar/SidebarLibrary.h"
#include "platform/ProgramFiles.h"
#include "platform/RunningInstance.h"
#include "ui/app/ActiveWindow.h"
#include "ui/app/ConfirmationDialog.h"
#include "ui/app/DataProblemPresenter.h"
#include "ui/app/HelpViewer.h"
#include "ui/app/MainMenu.h"
#include "ui/app/WindowManager.h"
#include "ui/assistant/SettingsWindowController.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {

namespace {

constexpr const char* kProgramName = "quorvel";

std::string lowercaseScheme(const std::string& url) {
    char* scheme = g_uri_parse_scheme(url.c_str());
    std::string result = scheme ? scheme : "";
    g_free(scheme);
    std::ranges::transform(result, result.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

}  // namespace

AppDelegate::AppDelegate(AppContext& context, bool nonUnique, TerminalEngineFactory terminals)
    : context_(context) {
    // Links on the command line are read as typed: turned into files first, an ssh:// link
    // can come back rewritten (gvfs maps it to its sftp backend).
    auto flags =
        Gio::Application::Flags::HANDLES_OPEN | Gio::Application::Flags::HANDLES_COMMAND_LINE;
    if (nonUnique) flags |= Gio::Application::Flags::NON_UNIQUE;
    application_ = Gtk::Application::create(RunningInstance::kApplicationID, flags);
    if (!terminals)
        terminals = [&settings = context.settings()](
                        FileDropHandler onFileDrop) -> std::unique_ptr<TerminalEngineView> {
            auto view = std::make_unique<QuorvelTerminalView>(std::move(onFileDrop));
            view->followOptionAsMetaSetting(settings);
            return view;
        };
    windowManager_ = std::make_unique<WindowManager>(context, application_, std::move(terminals));
    // Closing the last window ends the program; it asks only when a session is at work,
    // as closing any window does. Quit keeps its own question.
    windowManager_->setEndProgram([this] { terminate(); });
    connections_.push_back(application_->signal_startup().connect([this] { startup(); }));
    connections_.push_back(application_->signal_activate().connect([this] { activate(); }));
    connections_.push_back(application_->signal_open().connect(
        [this](const auto& files, const Glib::ustring&) { open(files); }));
    connections_.push_back(application_->signal_command_line().connect(
        [this](const Glib::RefPtr<Gio::ApplicationCommandLine>& commandLine) {
            return handleCommandLine(commandLine);
        },
        false));
}

AppDelegate::~AppDelegate() {
    // Ended first: the windows and settings that go next may still set them off.
    connections_.clear();
    dataProblems_.reset();
    settingsWindow_.reset();
    windowManager_.reset();
}

int AppDelegate::run(int argc, char** argv) {
    // The windows' class (WM_CLASS), which the desktop file's StartupWMClass names, whatever
    // the file the program was started from is called.
    g_set_prgname(kProgramName);
    return application_->run(argc, argv);
}

void AppDelegate::startup() {
    adw_init();
    for (const auto& [action, accelerator] : MainMenu::accelerators())
        application_->set_accels_for_action(action, MainMenu::acceleratorsOf(action));
    addApplicationActions();
    // A download cut short by a crash or kill left its private folder in Downloads.
    FileTransfer::removeStaleStagingFoldersInBackground();
    // Copies handed to other programs by drags of an earlier run.
    DragCopies::removeLeftoversInBackground();
    // Previews and edit copies of runs that ended without cleaning up.
    PrivateTempFolder::removeLeftoversInBackground();
    dataProblems_ = std::make_unique<DataProblemPresenter>(
        application_, context_.store().mainContext(), context_.sharedDefaults(),
        [this] { windowManager_->openWindow(nullptr); });
}

void AppDelegate::activate() {
    if (!finishedLaunching_) {
        applicationDidFinishLaunching();
        return;
    }
    // Starting the program again while it runs opens a new window in this instance.
    windowManager_->openWindow(nullptr);
}

void AppDelegate::open(const std::vector<Glib::RefPtr<Gio::File>>& files) {
    for (const auto& file : files) routeURL(file->get_uri());
    if (!finishedLaunching_) applicationDidFinishLaunching();
}

int AppDelegate::handleCommandLine(const Glib::RefPtr<Gio::ApplicationCommandLine>& commandLine) {
    int argc = 0;
    char** argv = commandLine->get_arguments(argc);
    std::vector<std::string> links;
    for (int i = 1; i < argc; ++i) {
        const auto scheme = lowercaseScheme(argv[i]);
        if (scheme == "quorvel" || scheme == "ssh") links.emplace_back(argv[i]);
    }
    g_strfreev(argv);
    if (links.empty()) {
        activate();
        return EXIT_SUCCESS;
    }
    for (const auto& link : links) routeURL(link);
    if (!finishedLaunching_) applicationDidFinishLaunching();
    return EXIT_SUCCESS;
}

void AppDelegate::applicationDidFinishLaunching() {
    finishedLaunching_ = true;
    if (urlsPendingLaunch_.empty()) {
        windowManager_->openWindow(nullptr);
    } else {
        auto pending = std::move(urlsPendingLaunch_);
        urlsPendingLaunch_.clear();
        for (const auto& url : pending) routeURL(url);
    }
    if (dataProblems_) dataProblems_->showSettingsNotice();
}

void AppDelegate::routeURL(const std::string& url) {
    if (!finishedLaunching_) {
        urlsPendingLaunch_.push_back(url);
        return;
    }
    const auto scheme = lowercaseScheme(url);
    if (scheme == "quorvel" || scheme == "ssh") signal_open_url_.emit(scheme, url);
}

void AppDelegate::addApplicationActions() {
    application_->add_action("about", [this] { showAbout(); });
    application_->add_action("show-help", [this] {
        HelpViewer::show(application_, ProgramFiles::helpFile(ProgramFiles::executable()));
    });
    application_->add_action("quit", [this] { applicationShouldTerminate(); });
    application_->add_action("show-settings", [this] { showSettings(); });
    application_->add_action("new-window", [this] { windowManager_->newWindowAction(); });
    application_->add_action("new-tab", [this] { windowManager_->newTabAction(); });
    auto& settings = context_.settings();
    optionAsMetaAction_ = application_->add_action_bool(
        "toggle-option-as-meta", [this] { toggleOptionAsMetaKey(); }, settings.optionAsMetaKey());
    connections_.push_back(settings.signal_option_as_meta_key_changed().connect([this, &settings] {
        optionAsMetaAction_->set_state(Glib::Variant<bool>::create(settings.optionAsMetaKey()));
    }));
}

void AppDelegate::toggleOptionAsMetaKey() {
    auto& settings = context_.settings();
    settings.setOptionAsMetaKey(!settings.optionAsMetaKey());
}

void AppDelegate::applicationShouldTerminate() {
    if (windowManager_->controllers().empty()) {
        terminate();
        return;
    }
    ConfirmationDialog::ask(activeWindow(application_), _("Quit Quorvel?"),
                            _("All terminal sessions will be terminated."), _("Quit"),
                            [this](bool quit) {
                                if (quit) terminate();
                            });
}

void AppDelegate::terminate() {
    // Deletions that still offer Undo are done when the program ends.
    windowManager_->sidebarLibrary().pendingDeletions().commitAll();
    auto quit = [this] {
        windowManager_->closeFrames();
        endWhenReleased();
    };
    // Changes that could not be saved are not lost without a question.
    if (dataProblems_)
        dataProblems_->confirmQuit(quit);
    else
        quit();
}

// The windows besides the frames go at once too, and the program ends once nothing holds it
// any more: the work that the tabs left on their hosts as they closed (uploads removing what
// they staged or putting their items in place, the last saves of edits) holds it until it
// ended and the user was told how, as after closing any tab. Quitting at once would cut that
// work short and tell the user what it had not done.
void AppDelegate::endWhenReleased() {
    for (auto* window : application_->get_windows()) {
        window->set_visible(false);
        application_->remove_window(*window);
    }
}

// Built on first use: most runs never open Settings, and the first prompt does not wait for it.
void AppDelegate::showSettings() {
    if (!settingsWindow_)
        settingsWindow_ = std::make_unique<SettingsWindowController>(
            context_.settings(), SettingsServices::standard(context_.sharedDefaults()));
    settingsWindow_->showSettings(activeWindow(application_));
}

void AppDelegate::showAbout() {
    GtkWidget* about = adw_about_window_new();
    adw_about_window_set_application_name(ADW_ABOUT_WINDOW(about), "Quorvel");
    adw_about_window_set_application_icon(ADW_ABOUT_WINDOW(about), "utilities-terminal");
    adw_about_window_set_version(ADW_ABOUT_WINDOW(about), QUORVEL_VERSION);
    if (auto* parent = activeWindow(application_))
        gtk_window_set_transient_for(GTK_WINDOW(about), parent->gobj());
    gtk_window_present(GTK_WINDOW(about));
}

}  // namespace quorvel
