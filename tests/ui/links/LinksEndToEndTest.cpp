#include <adwaita.h>
#include <giomm/file.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/store/AppSettings.h"
#include "core/store/ModelContext.h"
#include "core/store/Persistence.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/AccessibleLabel.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/TestHomeTerminalView.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/LinkCommandsHandler.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

using test::waitUntil;

// Returns the first toplevel that is an AdwMessageDialog and is shown, or null; a dialog that
// answer has closed is hidden, so waits on it end once it goes.
AdwMessageDialog* visibleAlert() {
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (ADW_IS_MESSAGE_DIALOG(window->gobj()) && window->get_visible())
            return ADW_MESSAGE_DIALOG(window->gobj());
    }
    return nullptr;
}

// Sends the given response id and also closes the window, so visibleAlert stops finding this
// dialog and the next wait sees a fresh one.
void answer(AdwMessageDialog* alert, const char* response) {
    adw_message_dialog_response(alert, response);
    gtk_window_close(GTK_WINDOW(alert));
}

// Only TerminalFrameWindow instances count; other application windows, such as dialogs, are left
// out.
std::size_t frameCount(AppDelegate& delegate) {
    std::size_t count = 0;
    for (auto* window : delegate.application()->get_windows())
        if (dynamic_cast<TerminalFrameWindow*>(window)) ++count;
    return count;
}

// Every test in the binary shares this store, so tests compare the count before and after rather
// than an absolute number.
std::vector<std::shared_ptr<SSHHost>> savedHosts() {
    return test::sharedContext().store().mainContext().fetchAll<SSHHost>();
}

// An application of each test's own, not yet launched: the first link launches it, as
// `quorvel 'ssh://…'` does. The saved hosts are shared by the whole binary.
class Links : public ::testing::Test {
  protected:
    Links() {
        delegate_ = std::make_unique<AppDelegate>(test::sharedContext(), /*nonUnique=*/true);
        // tabs_ is a WindowManager apart from the delegate's own windowManager(): link tabs are
        // expected in tabs_, while the delegate's manager stays empty.
        tabs_ = std::make_unique<WindowManager>(delegate_->context(), delegate_->application(),
                                                test::testHomeTerminals());
        links_ = std::make_unique<LinkCommandsHandler>(delegate_->application(), *tabs_);
        // Every URL the application is asked to open goes to the handler; the first string is not
        // used.
        delegate_->signal_open_url().connect(
            [this](const std::string&, const std::string& url) { links_->route(url); });
        // Registered but not run: open() then reaches the application directly, and the first such
        // call is what launches it.
        delegate_->application()->register_application();
    }
    ~Links() override {
        // Both managers close their windows first. The default main context is then iterated
        // without blocking until nothing is pending, so close handlers run while the objects still
        // exist.
        tabs_->closeAll();
        delegate_->windowManager().closeAll();
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        // Outside its own main loop the application never shuts down by itself; until it
        // does, it stays exported on the bus and the next test's could not register.
        if (!ranMainLoop_) g_signal_emit_by_name(delegate_->application()->gobj(), "shutdown");
        // Torn down in reverse order of construction: the handler was given tabs_, and tabs_ was
        // given the delegate's application.
        links_.reset();
        tabs_.reset();
        delegate_.reset();
    }
    void open(const std::string& url) {
        // Through the constructor's connection this ends in links_->route(url), as a link handed
        // to the running program would.
        delegate_->application()->open(Gio::File::create_for_uri(url));
    }
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<WindowManager> tabs_;
    std::unique_ptr<LinkCommandsHandler> links_;
    // Set by the test that runs the application's own loop, which shuts the application down by
    // itself.
    bool ranMainLoop_ = false;
};

TEST_F(Links, LaunchLinkAsksAddsAndOpensAConnectedTabAndNoOtherWindow) {
    auto& server = test::SshdFixture::shared();
    const auto port = std::to_string(server.port());
    const auto hostsBefore = savedHosts().size();
    // Not launched yet: the link below is what launches it.
    ASSERT_FALSE(delegate_->finishedLaunching());
    open("ssh://" + server.user() + "@127.0.0.1:" + port);

    EXPECT_TRUE(delegate_->finishedLaunching());
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = visibleAlert()) != nullptr; }));
    // The host name sits between U+2068 and U+2069 (first-strong isolate and pop directional
    // isolate), so right-to-left text in a name cannot reorder the question around it.
    EXPECT_STREQ(adw_message_dialog_get_heading(alert),
                 "Add and connect to “\u2068127.0.0.1\u2069”?");
    EXPECT_EQ(std::string(adw_message_dialog_get_body(alert)),
              "A link wants to add \u2068" + server.user() + "@127.0.0.1:" + port +
                  "\u2069 to your hosts and open an SSH session to it. Only continue if you "
                  "trust where this link came from.");
    // A screen reader reads the question by its heading, without the isolates around the name.
    EXPECT_EQ(test::accessibleLabelMismatch(*Glib::wrap(GTK_WIDGET(alert)),
                                            "Add and connect to “127.0.0.1”?"),
              "");
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(alert)), "Add and connect to “127.0.0.1”?");
    // Until the answer nothing happens: no frame window, no tab in either manager and no saved
    // host.
    EXPECT_EQ(frameCount(*delegate_), 0u);
    EXPECT_TRUE(delegate_->windowManager().controllers().empty());
    EXPECT_EQ(savedHosts().size(), hostsBefore);

    // Accepting saves the host and opens exactly one tab in tabs_, whose session is SSH to that
    // host.
    answer(alert, "0");
    ASSERT_EQ(tabs_->controllers().size(), 1u);
    auto& session = tabs_->controllers().front()->session();
    ASSERT_TRUE(session.kind().isSSH());
    const auto& host = *session.kind().host();
    EXPECT_EQ(host.name(), "127.0.0.1");
    EXPECT_EQ(host.username(), server.user());
    EXPECT_EQ(host.port(), server.port());
    ASSERT_EQ(savedHosts().size(), hostsBefore + 1);
    ASSERT_TRUE(session.muxSocketPath());
    // The multiplexing socket appears only once ssh has connected to the test server; on failure
    // the terminal's text shows why.
    EXPECT_TRUE(waitUntil([&] { return fs::is_socket(*session.muxSocketPath()); }))
        << session.terminalView().screenText();
    EXPECT_TRUE(delegate_->windowManager().controllers().empty());

    // Now saved: the same link opens a second tab at once.
    open("ssh://" + server.user() + "@127.0.0.1:" + port);
    ASSERT_EQ(tabs_->controllers().size(), 2u);
    EXPECT_EQ(visibleAlert(), nullptr);
    EXPECT_EQ(savedHosts().size(), hostsBefore + 1);
    // What is typed next goes to the link's tab.
    auto* linked = tabs_->controllers().back();
    // The controller's root view sits in its frame window, whose focus is polled until it is the
    // terminal widget.
    auto* frame = dynamic_cast<Gtk::Window*>(linked->rootView().get_root());
    ASSERT_NE(frame, nullptr);
    auto& terminal = dynamic_cast<QuorvelTerminalView&>(linked->session().terminalView()).widget();
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &terminal; }));
}

// Each link tries to hand ssh an option through a user or host name that starts with a dash; the
// ProxyCommand ones would create the marker file if they ran. Every link must end in a "Can't
// Connect" dialog, with no tab, no new host and no file.
TEST_F(Links, LinksThatWouldRunSomethingAddAndOpenNothing) {
    test::TempDir dir;
    const auto marker = dir / "ran";
    const auto hostsBefore = savedHosts().size();
    // %20 is a space in the URL, so the command would read "touch" followed by the marker path;
    // the third link has no command, only the leading dash.
    for (const auto& url : {"ssh://-oProxyCommand=touch%20" + marker.string() + "@h",
                            "quorvel://connect?to=@-oProxyCommand=touch%20" + marker.string(),
                            std::string("ssh://-oX@127.0.0.1")}) {
        open(url);
        AdwMessageDialog* alert = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (alert = visibleAlert()) != nullptr; })) << url;
        EXPECT_TRUE(
            std::string(adw_message_dialog_get_heading(alert)).starts_with("Can’t Connect to “"));
        answer(alert, "0");
        // The next link is opened only after this dialog has gone, so visibleAlert cannot return
        // it again.
        EXPECT_TRUE(waitUntil([] { return visibleAlert() == nullptr; }));
    }
    EXPECT_TRUE(tabs_->controllers().empty());
    EXPECT_EQ(savedHosts().size(), hostsBefore);
    EXPECT_FALSE(fs::exists(marker));
}

// Runs the application's own main loop, as `quorvel 'ssh://…'` does.
TEST_F(Links, ALinkOnTheCommandLineArrivesAsTyped) {
    // argv carries a plain argument and a link; only the link may reach the open-url signal,
    // unchanged.
    std::string link = "ssh://-oX@127.0.0.1:2222";
    std::string other = "not-a-link";
    std::vector<std::string> routed;
    auto routing = delegate_->signal_open_url().connect(
        [&](const std::string&, const std::string& url) { routed.push_back(url); });
    std::string heading;
    const auto started = g_get_monotonic_time();
    // Every 20 ms this looks for the dialog. When one is up it records the heading, answers and
    // quits; otherwise it keeps polling until kWaitLimit has passed since started, then quits
    // anyway. g_get_monotonic_time counts microseconds, hence the conversion.
    auto watch = Glib::signal_timeout().connect(
        [&] {
            if (auto* alert = visibleAlert()) {
                heading = adw_message_dialog_get_heading(alert);
                answer(alert, "0");
            } else if (g_get_monotonic_time() - started <
                       std::chrono::microseconds(test::kWaitLimit).count()) {
                return true;
            }
            delegate_->application()->quit();
            return false;
        },
        20);
    std::string program = "quorvel";
    // argv ends in a null pointer as main's does, and argc counts the three strings before it.
    std::vector<char*> argv{program.data(), other.data(), link.data(), nullptr};
    // Set before run, because the application shuts itself down when its own loop ends, so the
    // destructor does not emit shutdown a second time.
    ranMainLoop_ = true;
    delegate_->run(3, argv.data());
    watch.disconnect();
    routing.disconnect();

    // The non-link argument is not routed, and the link arrives exactly as typed, leading dash
    // included.
    EXPECT_EQ(routed, std::vector<std::string>{link});
    EXPECT_TRUE(heading.starts_with("Can’t Connect to “")) << heading;
    EXPECT_TRUE(tabs_->controllers().empty());
}

}  // namespace
}  // namespace quorvel
