// The credential sheet and the window's install commands in the running program: real
// terminals, the test sshd and a throw-away keyring.
#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtkmm/passwordentry.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../app/UiHarness.h"
#include "core/hosttools/CredentialFillModel.h"
#include "core/store/CredentialStore.h"
#include "core/store/SSHHost.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/ShellIntegration.h"
#include "core/terminal/TerminalSession.h"
#include "support/DropbearFixture.h"
#include "support/SampleFiles.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/AccessibleLabel.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/ScreenWait.h"
#include "support/ui/TestHomeTerminalView.h"
#include "support/ui/WidgetTree.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/hosttools/AutoFillTextField.h"
#include "ui/hosttools/PasswordFillView.h"
#include "ui/hosttools/PasswordSheetHost.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::screenHolds;
using test::waitForScreen;
using test::waitUntil;

// A local tab that runs one shell command instead of the login shell.
class ScriptTerminalView : public QuorvelTerminalView {
  public:
    ScriptTerminalView(FileDropHandler onFileDrop, std::string script)
        : QuorvelTerminalView(std::move(onFileDrop)), script_(std::move(script)) {}
    // Replaces whatever program, arguments and fourth argument the session asks for with `/bin/sh
    // -c script_`, keeping only the environment and working directory it was given, so the tab
    // runs the test's script in the session's usual environment.
    void launchChild(const std::string&, const std::vector<std::string>&,
                     const std::vector<std::string>& environment, const std::optional<std::string>&,
                     const std::optional<std::string>& workingDirectory) override {
        QuorvelTerminalView::launchChild("/bin/sh", {"-c", script_}, environment, std::nullopt,
                                         workingDirectory);
    }

  private:
    // The command line handed to `sh -c` on each launch.
    std::string script_;
};

// A terminal factory for WindowManager in place of the home terminals: every view it makes runs
// the same script.
TerminalEngineFactory running(std::string script) {
    // The script is captured by copy, so the factory stays valid after the argument goes.
    return [script](FileDropHandler onFileDrop) {
        return std::make_unique<ScriptTerminalView>(std::move(onFileDrop), script);
    };
}

// Fires the window's fill-credentials action and polls until the sheet host holds a visible sheet.
// The wait's result is not checked: on a timeout this returns what the last poll found, null when
// no sheet was made, so callers assert on the pointer.
PasswordFillView* openSheet(TerminalWindowController& controller) {
    test::frameOf(controller)->activate_action("win.fill-credentials");
    PasswordFillView* sheet = nullptr;
    waitUntil([&] {
        // Read again on every poll, since the sheet may be created after the action call returns.
        sheet = controller.rootView().passwordSheet().sheet();
        return sheet && sheet->get_visible();
    });
    return sheet;
}

// Sets the text through Gtk::Editable, as typing would; the AutoFillTextField test below shows
// such a set_text reaches the field's edit callback.
void typeInto(AutoFillTextField& field, const std::string& text) {
    dynamic_cast<Gtk::Editable&>(field.widget()).set_text(text);
}

// Closed means both the sheet object is gone and the window's UI state no longer asks for it;
// checking only one could pass while the other still lags.
bool sheetClosed(TerminalWindowController& controller) {
    return !controller.rootView().passwordSheet().sheet() &&
           !controller.uiState().showPasswordSheet();
}

// The script prompts, turns echo off, reads one line, writes it with `printf %s` (no trailing
// newline) to `received`, then prints got-it and keeps the tty open with cat.
TEST(CredentialSheet, ReturnFillsAPromptThatDoesNotEchoAndThePasswordIsGone) {
    test::TempDir dir;
    const auto received = dir / "received";
    WindowManager windows(test::sharedContext(), test::sharedDelegate().application(),
                          running("printf 'Password: '; stty -echo; IFS= read -r pw; stty echo; "
                                  "printf %s \"$pw\" > '" +
                                  received.string() + "'; echo; echo got-it; exec cat"));
    auto& controller = windows.openTab(nullptr);
    auto& session = controller.session();
    // The prompt must be up first, so the password reaches `read` and not the shell.
    ASSERT_TRUE(waitForScreen(session, "Password:"));

    auto* sheet = openSheet(controller);
    ASSERT_TRUE(sheet);
    // A header bar of its own, as the main window has, whatever the window manager draws.
    EXPECT_TRUE(ADW_IS_WINDOW(sheet->gobj()));
    EXPECT_TRUE(test::holdsWidgetOfType(*sheet, ADW_TYPE_HEADER_BAR));
    // Its title is said once, and Cancel is the one way out: no close button beside it.
    EXPECT_EQ(sheet->get_title().raw(), "Fill Credentials \u2014 " + session.shortName());
    // Counts every label holding the title text; more than one would mean the title is drawn
    // twice.
    int titles = 0;
    for (auto* label : test::descendants<Gtk::Label>(*sheet))
        if (label->get_text().raw().find("Fill Credentials") != std::string::npos) ++titles;
    EXPECT_EQ(titles, 1);
    // The header bar is taken as the first child of the window's content; the next assertion fails
    // if the layout puts anything before it.
    auto* header = gtk_widget_get_first_child(adw_window_get_content(ADW_WINDOW(sheet->gobj())));
    ASSERT_TRUE(ADW_IS_HEADER_BAR(header));
    EXPECT_FALSE(adw_header_bar_get_show_end_title_buttons(ADW_HEADER_BAR(header)));
    EXPECT_FALSE(adw_header_bar_get_show_start_title_buttons(ADW_HEADER_BAR(header)));
    // Space, quote, semicolon and `$(...)`: if a shell interpreted the typed text, `received`
    // would differ or a file x would appear.
    const std::string password = "s3 cr'et;$(touch x)";
    typeInto(sheet->passwordField(), password);
    // The sheet's window must have focus, or Return would go to the terminal.
    ASSERT_TRUE(test::focusWindow(*sheet));
    test::pressKeys("Return");

    ASSERT_TRUE(waitForScreen(session, "got-it"));
    // An exact comparison: since printf wrote no newline, any byte added or dropped on the way
    // fails it.
    EXPECT_EQ(test::readFile(received), password);
    // With `stty -echo` in force, any part of the password on screen would mean it was typed
    // outside the prompt.
    EXPECT_FALSE(screenHolds(session, "s3 cr")) << "the prompt does not echo it";
    EXPECT_TRUE(waitUntil([&] { return sheetClosed(controller); }));
    session.close();
}

TEST(CredentialSheet, SavedEntriesArePickedAndDeletedAndEscapeTypesNothing) {
    // Empties the keyring of entries from earlier runs, so row 0 is the entry saved here.
    for (const auto& entry : listStoredCredentials()) deleteCredential(entry.id);
    // `cat -v` prints control characters visibly, so any byte the sheet types shows on screen.
    WindowManager windows(test::sharedContext(), test::sharedDelegate().application(),
                          running("echo ready; exec cat -v"));
    auto& controller = windows.openTab(nullptr);
    auto& session = controller.session();
    ASSERT_TRUE(waitForScreen(session, "ready"));

    auto* sheet = openSheet(controller);
    ASSERT_TRUE(sheet);
    auto* save = test::findButton(*sheet, "Save to Keyring");
    ASSERT_TRUE(save);
    // Save stays insensitive until both fields hold text.
    EXPECT_FALSE(save->get_sensitive());
    typeInto(sheet->usernameField(), "alice");
    typeInto(sheet->passwordField(), "kept secret");
    EXPECT_TRUE(save->get_sensitive());
    dynamic_cast<Gtk::Button*>(save)->activate();
    // The row appears once the keyring write is done, which may be after activate returns.
    ASSERT_TRUE(waitUntil([&] { return sheet->savedList().get_row_at_index(0) != nullptr; }));
    // The list's grandparent container is shown only when there is a saved entry.
    EXPECT_TRUE(sheet->savedList().get_parent()->get_parent()->get_visible());
    // A screen reader names each control of the sheet, the saved logins' rows too.
    EXPECT_EQ(test::unnamedControls(*sheet), std::vector<std::string>{});

    // Clearing the user name and typing a different password makes a pick visible as a change in
    // both fields.
    typeInto(sheet->usernameField(), "");
    typeInto(sheet->passwordField(), "typed over");
    // Return on a row picks it; the window's default button (Insert Password) stays out.
    ASSERT_TRUE(test::focusWindow(*sheet));
    sheet->usernameField().widget().grab_focus();
    // From the user-name field, shift+Tab moves focus back onto the saved row, which the test
    // relies on preceding that field.
    test::pressKeys("shift+Tab");
    test::pressKeys("Return");
    // The sheet is fetched from the host on each check, which also proves Return did not close it.
    ASSERT_TRUE(waitUntil([&] {
        auto* open = controller.rootView().passwordSheet().sheet();
        return open && open->passwordField().text() == "kept secret";
    })) << "the sheet stays open with the picked entry's password";
    EXPECT_EQ(sheet->usernameField().text(), "alice");

    const auto id = sheet->model().stored().at(0).id;
    // Deletes through the sheet's own action, with the entry's id as a string parameter.
    sheet->activate_action("sheet.delete-entry", Glib::Variant<Glib::ustring>::create(id));
    EXPECT_TRUE(waitUntil([&] { return !sheet->savedList().get_row_at_index(0); }));
    EXPECT_EQ(sheet->usernameField().text(), "alice") << "the fields keep their text";

    test::pressKeys("Escape");
    EXPECT_TRUE(waitUntil([&] { return sheetClosed(controller); }));
    // Anything the sheet typed would show before a later line.
    session.terminalView().typeText("typed-after-escape\r");
    ASSERT_TRUE(waitForScreen(session, "typed-after-escape"));
    // Checked only once the marker line shows, so late typing cannot slip past.
    EXPECT_FALSE(screenHolds(session, "alice"));
    EXPECT_FALSE(screenHolds(session, "kept"));
    session.close();
}

TEST(CredentialSheet, APastedPasswordWithALineFeedIsRefusedAndNothingIsTyped) {
    WindowManager windows(test::sharedContext(), test::sharedDelegate().application(),
                          running("echo ready; exec cat -v"));
    auto& controller = windows.openTab(nullptr);
    auto& session = controller.session();
    ASSERT_TRUE(waitForScreen(session, "ready"));

    auto* sheet = openSheet(controller);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(test::focusWindow(*sheet));
    sheet->passwordField().widget().grab_focus();
    // The clipboard text carries a line feed; ctrl+v pastes it into the focused password field.
    sheet->get_clipboard()->set_text("first\nsecond");
    test::pressKeys("ctrl+v");
    // The model holding the exact pasted value shows the line feed was kept, not stripped, before
    // Return is tried.
    ASSERT_TRUE(waitUntil([&] { return sheet->model().password() == "first\nsecond"; }));
    test::pressKeys("Return");

    Gtk::Label* reason = nullptr;
    // Each poll searches the visible labels for the refusal reason.
    ASSERT_TRUE(waitUntil([&] {
        for (auto* label : test::descendants<Gtk::Label>(*sheet))
            if (label->get_visible() &&
                label->get_text().find("password holds a line break") != Glib::ustring::npos)
                reason = label;
        return reason != nullptr;
    }));
    EXPECT_TRUE(sheet->get_visible()) << "the sheet stays for the user to correct the value";
    // The refused value stays in the field untouched.
    EXPECT_EQ(sheet->passwordField().text(), "first\nsecond");

    test::pressKeys("Escape");
    EXPECT_TRUE(waitUntil([&] { return sheetClosed(controller); }));
    session.terminalView().typeText("typed-after-refusal\r");
    ASSERT_TRUE(waitForScreen(session, "typed-after-refusal"));
    // Neither half of the pasted value may reach the terminal, before or after Escape.
    EXPECT_FALSE(screenHolds(session, "first"));
    EXPECT_FALSE(screenHolds(session, "second"));
    session.close();
}

// A shell without the integration on a host (mksh): ssh takes keys one by one, so nothing
// shows that a password is asked for. The sheet asks first, Return answers Cancel, and the
// password is never typed as a command (the old fault: echoed, "not found", in the history).
TEST(CredentialSheet, WhereNothingShowsAPromptThePasswordWaitsForTheUsersYes) {
    auto& server = test::SshdFixture::shared();
    // An account whose login shell is mksh, the shell without the integration.
    const auto account = server.shellAccount("mksh");
    ASSERT_TRUE(account);
    WindowManager windows(test::sharedContext(), test::sharedDelegate().application(),
                          test::testHomeTerminals());
    auto host =
        std::make_shared<SSHHost>("Korn", server.host(), account->user, server.port(), "", nullptr);
    auto& controller = windows.openTab(host);
    auto& session = controller.session();
    // The split quoting keeps "logged-in" out of the typed command line, so only the command's
    // output matches.
    session.terminalView().typeText("echo 'logged''-in'\r");
    ASSERT_TRUE(waitForScreen(session, "logged-in"));

    const std::string password = "hunter2-secret";
    // Two rounds: first Return answers the question with its default, Cancel; then the alert is
    // answered with response "0".
    for (const char* answer : {"Return", "Type Password"}) {
        auto* sheet = openSheet(controller);
        ASSERT_TRUE(sheet);
        typeInto(sheet->passwordField(), password);
        ASSERT_TRUE(test::focusWindow(*sheet));
        test::pressKeys("Return");
        AdwMessageDialog* question = nullptr;
        // The assignment inside the lambda keeps the alert found for the answer given later.
        ASSERT_TRUE(waitUntil([&] { return (question = test::findAlert("Type the password?")); }));
        if (std::string(answer) == "Return") {
            test::pressKeys("Return");
            ASSERT_TRUE(waitUntil([&] { return !test::findAlert("Type the password?"); }));
            EXPECT_TRUE(sheet->get_visible()) << "Cancel leaves the sheet";
            test::pressKeys("Escape");
            ASSERT_TRUE(waitUntil([&] { return sheetClosed(controller); }));
            // Split quoting again: only the output line matches, proving the shell took this line
            // and nothing before it.
            session.terminalView().typeText("echo 'after''-cancel'\r");
            ASSERT_TRUE(waitForScreen(session, "after-cancel"));
            // After Cancel the password must never appear on screen.
            EXPECT_FALSE(screenHolds(session, password));
        } else {
            // Response id "0" is the one that types the password.
            test::answerAlert(question, "0");
            ASSERT_TRUE(waitUntil([&] { return sheetClosed(controller); }));
            EXPECT_TRUE(waitForScreen(session, password)) << "typed once the user said yes";
        }
    }
    session.close();
}

TEST(AutoFillTextField, FollowsItsOwnerAndReportsEveryEdit) {
    test::sharedDelegate();  // the toolkit is up
    // One pass for a plain user-name field, one for a secure password field, which must be a
    // Gtk::PasswordEntry.
    for (const bool secure : {false, true}) {
        std::vector<std::string> edits;
        Gtk::Box holder;  // owns the field's widget
        // The callback records every edit it is told of, so the checks below can tell reported
        // edits from silent updates.
        AutoFillTextField field(secure ? AutoFillTextField::ContentType::password
                                       : AutoFillTextField::ContentType::username,
                                "Name", secure,
                                [&](const std::string& text) { edits.push_back(text); });
        holder.append(field.widget());
        EXPECT_EQ(dynamic_cast<Gtk::PasswordEntry*>(&field.widget()) != nullptr, secure);
        auto& editable = dynamic_cast<Gtk::Editable&>(field.widget());

        // update() sets the text from outside.
        field.update("alice");
        EXPECT_EQ(field.text(), "alice");
        // A change through the Editable counts as an edit and reaches the callback.
        editable.set_text("alice2");
        EXPECT_EQ(edits.back(), "alice2");

        // Canonically equal text leaves the field and its cursor alone.
        editable.set_text("cafe\u0301");
        // The cursor is set inside the text to see whether update() moves it.
        editable.set_position(2);
        const auto editsBefore = edits.size();
        field.update("caf\u00e9");
        EXPECT_EQ(field.text(), "cafe\u0301");
        EXPECT_EQ(editable.get_position(), 2);
        // And no edit is reported for it.
        EXPECT_EQ(edits.size(), editsBefore);

        // An empty update clears the field.
        field.update("");
        EXPECT_EQ(field.text(), "");
    }
}

// Tabs on the test server, each logged in before the command runs.
class InstallCommands : public ::testing::Test {
  protected:
    // The server's home is shared between tests, so rc files and authorized_keys are removed to
    // start without the integration or a key.
    void SetUp() override {
        server_ = &test::SshdFixture::shared();
        for (const char* file : {".bashrc", ".zshrc", ".ssh/authorized_keys"})
            fs::remove(server_->home() / file);
    }
    // Also removes other.pub, written by the key-chooser test.
    void TearDown() override {
        for (const char* file : {".bashrc", ".zshrc", ".ssh/authorized_keys", ".ssh/other.pub"})
            fs::remove(server_->home() / file);
    }

    // An empty user or a zero port mean the server's own. The mux socket file existing is taken as
    // the login being done; the checks are EXPECTs, so the controller is returned even after a
    // timeout, with the screen in the failure message.
    TerminalWindowController& loggedInTab(WindowManager& windows, std::string user = {},
                                          int port = 0) {
        auto host = std::make_shared<SSHHost>("Test server", server_->host(),
                                              user.empty() ? server_->user() : user,
                                              port ? port : server_->port(), "", nullptr);
        auto& controller = windows.openTab(host);
        auto& session = controller.session();
        EXPECT_TRUE(session.muxSocketPath());
        EXPECT_TRUE(waitUntil([&] {
            return session.muxSocketPath() && fs::exists(*session.muxSocketPath());
        })) << session.terminalView().screenText();
        return controller;
    }

    // Waits for the alert and gives the answer; false when it never came.
    static bool answer(const std::string& heading, const char* response) {
        AdwMessageDialog* alert = nullptr;
        if (!waitUntil([&] { return (alert = test::findAlert(heading)); })) return false;
        test::answerAlert(alert, response);
        return true;
    }

    // Points at the shared fixture, set in SetUp; not owned.
    test::SshdFixture* server_ = nullptr;
};

TEST_F(InstallCommands, ShellIntegrationRefusesALocalTabAndLeavesTheInstallerInAnSshTab) {
    WindowManager windows(test::sharedContext(), test::sharedDelegate().application(),
                          test::testHomeTerminals());
    auto& local = windows.openTab(nullptr);
    // A local tab is refused with an alert; "0" dismisses it.
    test::frameOf(local)->activate_action("win.install-shell-integration");
    EXPECT_TRUE(answer("Shell integration is for SSH sessions", "0"));
    local.session().close();

    // An account whose login shell is bash, which the integration knows.
    const auto bash = server_->shellAccount("bash");
    ASSERT_TRUE(bash);
    // The account's home as a path on this machine, so the test can inspect its files directly.
    const auto bashrc = bash->homeHere / ".bashrc";
    // Removed first, so the later existence checks reflect this run only.
    fs::remove(bashrc);
    auto& controller = loggedInTab(windows, bash->user);
    test::frameOf(controller)->activate_action("win.install-shell-integration");
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (question =
                    test::findAlert("Install Shell Integration on “\u2068Test server\u2069”?"));
    }));
    // "0", the suggested response, installs; "1" is Cancel.
    EXPECT_EQ(adw_message_dialog_get_response_appearance(question, "0"), ADW_RESPONSE_SUGGESTED);
    ASSERT_TRUE(answer("Install Shell Integration on “\u2068Test server\u2069”?", "1")) << "Cancel";
    // An installer typed on Cancel would have run before a later command's output.
    controller.session().terminalView().typeText("echo 'after''-cancel'\r");
    ASSERT_TRUE(waitForScreen(controller.session(), "after-cancel"));
    // Cancel typed nothing, so no .bashrc was written.
    EXPECT_FALSE(fs::exists(bashrc));

    // The shell marks no prompts yet: the installer waits on the line for the user's Return.
    test::frameOf(controller)->activate_action("win.install-shell-integration");
    ASSERT_TRUE(answer("Install Shell Integration on “\u2068Test server\u2069”?", "0"));
    // Waits for the tail of the installer's command line sitting on the prompt, not yet run.
    ASSERT_TRUE(waitForScreen(controller.session(), "exec $SHELL\"'"));
    EXPECT_FALSE(fs::exists(bashrc));
    // The user's Return runs it.
    controller.session().terminalView().typeText("\r");
    // A longer limit than the default, as the install runs over ssh and the shell restarts.
    EXPECT_TRUE(waitUntil(
        [&] {
            return test::readFile(bashrc).find(ShellIntegration::marker()) != std::string::npos;
        },
        20.0))
        << controller.session().terminalView().screenText();
    controller.session().close();
    // Removed again so later tests see no integration.
    fs::remove(bashrc);
}

// Where the host's shell is one the integration does not work in, the window says so and
// nothing is typed (the old fault typed it anyway: busybox's ash cut the line and waited at a
// continuation prompt, tcsh and mksh said "installed" and nothing worked).
TEST_F(InstallCommands, ShellIntegrationIsNotTypedIntoAShellItCannotWorkIn) {
    WindowManager windows(test::sharedContext(), test::sharedDelegate().application(),
                          test::testHomeTerminals());
    // One host to try: its login, its port, its home as seen here for the .bashrc check, and the
    // shell path named in the refusal heading.
    struct Host {
        std::string user;
        int port;
        fs::path home;
        std::string shell;
    };
    std::vector<Host> hosts;
    // tcsh and mksh accounts on the test sshd; their headings name `/usr/bin/<shell>`.
    for (const char* shell : {"tcsh", "mksh"}) {
        const auto account = server_->shellAccount(shell);
        ASSERT_TRUE(account) << shell;
        hosts.push_back(
            {account->user, server_->port(), account->homeHere, std::string("/usr/bin/") + shell});
    }
    // The busybox account and dropbear's root are both named by `/bin/sh`.
    const auto& busybox = server_->busyboxAccount();
    hosts.push_back({busybox.user, server_->port(), busybox.homeHere, "/bin/sh"});
    auto& dropbear = test::DropbearFixture::shared();
    hosts.push_back({"root", dropbear.port(), dropbear.homeHere(), "/bin/sh"});
    for (const auto& host : hosts) {
        // Each host gets its own tab, closed at the end of its round.
        auto& controller = loggedInTab(windows, host.user, host.port);
        test::frameOf(controller)->activate_action("win.install-shell-integration");
        ASSERT_TRUE(answer("The shell integration doesn’t work in " + host.shell, "0"))
            << host.user << ":" << host.port;
        controller.session().terminalView().typeText("echo 'after''-refusal'\r");
        ASSERT_TRUE(waitForScreen(controller.session(), "after-refusal")) << host.user;
        // No trace of an installer reporting success.
        EXPECT_EQ(controller.session().terminalView().screenText().find("installed"),
                  std::string::npos)
            << host.user;
        EXPECT_FALSE(fs::exists(host.home / ".bashrc")) << host.user;
        controller.session().close();
    }
}

TEST_F(InstallCommands, SSHKeyGoesOnTheHostOnceFromTheMenu) {
    WindowManager windows(test::sharedContext(), test::sharedDelegate().application(),
                          test::testHomeTerminals());
    auto& controller = loggedInTab(windows);
    // The local public key; authorized_keys must equal it exactly, so it must be written once and
    // only once.
    const auto key = test::readFile(server_->home() / ".ssh" / "id_ed25519.pub");

    test::frameOf(controller)->activate_action("win.install-ssh-key");
    // "install" is the response id that proceeds.
    ASSERT_TRUE(answer("Install your SSH key on “Test server”?", "install"));
    ASSERT_TRUE(answer("Installed id_ed25519.pub on “Test server”", "0"));
    EXPECT_EQ(test::readFile(server_->home() / ".ssh" / "authorized_keys"), key);

    // A second run finds the key already there and leaves the file unchanged: no duplicate line.
    test::frameOf(controller)->activate_action("win.install-ssh-key");
    ASSERT_TRUE(answer("Install your SSH key on “Test server”?", "install"));
    ASSERT_TRUE(answer("id_ed25519.pub is already on “Test server”", "0"));
    EXPECT_EQ(test::readFile(server_->home() / ".ssh" / "authorized_keys"), key);
    controller.session().close();
}

// With two keys the alert offers a list of them, and still Return installs the chosen one
// rather than opening the list.
TEST_F(InstallCommands, ReturnInTheKeyChooserInstallsTheChosenKey) {
    WindowManager windows(test::sharedContext(), test::sharedDelegate().application(),
                          test::testHomeTerminals());
    const auto key = test::readFile(server_->home() / ".ssh" / "id_ed25519.pub");
    // A copy of the same key under another name, written before login, gives the alert two keys to
    // offer.
    std::ofstream(server_->home() / ".ssh" / "other.pub") << key;
    auto& controller = loggedInTab(windows);

    test::frameOf(controller)->activate_action("win.install-ssh-key");
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (alert = test::findAlert("Install your SSH key on “Test server”?")); }));
    // Focus goes to the alert window so Return goes to it and installs the chosen key, here
    // id_ed25519.pub.
    ASSERT_TRUE(test::focusWindow(*Glib::wrap(GTK_WINDOW(alert))));
    test::pressKeys("Return");
    ASSERT_TRUE(answer("Installed id_ed25519.pub on “Test server”", "0"));
    EXPECT_EQ(test::readFile(server_->home() / ".ssh" / "authorized_keys"), key);
    controller.session().close();
}

}  // namespace
}  // namespace quorvel
