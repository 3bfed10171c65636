#include <adwaita.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SidebarUiHarness.h"
#include "core/sidebar/SidebarLibrary.h"
#include "core/store/ModelContext.h"
#include "core/store/Snippet.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/LineInsert.h"
#include "core/terminal/TerminalSession.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/ClosingTabs.h"
#include "support/ui/KeyEvents.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/sidebar/SidebarRow.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

// dash takes a paste as typed keys: every line break in it is a Return.
class DashTerminalView : public QuorvelTerminalView {
  public:
    using QuorvelTerminalView::QuorvelTerminalView;
    void launchChild(const std::string&, const std::vector<std::string>&,
                     const std::vector<std::string>& environment, const std::optional<std::string>&,
                     const std::optional<std::string>& workingDirectory) override {
        auto withPrompt = environment;
        withPrompt.push_back("PS1=ready> ");
        QuorvelTerminalView::launchChild("/bin/dash", {"-i"}, withPrompt, std::nullopt,
                                         workingDirectory);
    }
};

AdwMessageDialog* shownAlert(const std::string& heading) {
    for (auto* window : Gtk::Window::list_toplevels()) {
        auto* widget = GTK_WIDGET(window->gobj());
        if (ADW_IS_MESSAGE_DIALOG(widget) && gtk_widget_get_mapped(widget) &&
            adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(widget)) == heading)
            return ADW_MESSAGE_DIALOG(widget);
    }
    return nullptr;
}

// A snippet double-clicked in the sidebar goes into a tab running dash.
class SnippetInsert : public ::testing::Test {
  protected:
    void SetUp() override {
        controller_ = &windows_.openWindow(nullptr);
        frame_ = dynamic_cast<TerminalFrameWindow*>(controller_->rootView().get_root());
        ASSERT_NE(frame_, nullptr);
        ASSERT_TRUE(waitUntil([&] { return screenHolds("ready> "); })) << screen();
        controller_->uiState().setSidebarTab(SidebarTab::snippets);
    }
    void TearDown() override {
        for (const auto& snippet : snippets_)
            windows_.sidebarLibrary().modelContext().remove(snippet);
        EXPECT_TRUE(test::closeAllTabs(windows_));
    }

    void doubleClickSnippet(const std::string& command) {
        auto snippet = std::make_shared<Snippet>(dir_.path().filename().string(), command, "");
        windows_.sidebarLibrary().modelContext().insert(snippet);
        snippets_.push_back(snippet);
        SidebarRow* row = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (row = test::findRow(frame_->sidebar(), snippet->title())) != nullptr; }));
        // Other tests' frames lie at the same place: this one comes to the top, and the
        // pointer comes to the row afresh.
        ASSERT_TRUE(test::focusWindow(*frame_));
        test::parkPointer();
        ASSERT_TRUE(test::pointerDoubleClick(*row));
        ASSERT_TRUE(waitUntil([&] { return snippet->lastUsedAt().has_value(); }));
    }
    // The user clears the line and runs a command of their own; whatever ran before it has
    // done so by the time it shows.
    void runOwnCommand() {
        session().terminalView().typeText("\x15touch '" + (dir_ / "own").string() + "'\r");
        ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_ / "own"); })) << screen();
    }

    TerminalSession& session() { return controller_->session(); }
    std::string screen() { return session().terminalView().screenText(); }
    bool screenHolds(const std::string& text) { return screen().find(text) != std::string::npos; }

    test::TempDir dir_;
    WindowManager windows_{test::sharedContext(), test::sharedDelegate().application(),
                           [](FileDropHandler onFileDrop) {
                               return std::make_unique<DashTerminalView>(std::move(onFileDrop));
                           }};
    TerminalWindowController* controller_ = nullptr;
    TerminalFrameWindow* frame_ = nullptr;
    std::vector<std::shared_ptr<Snippet>> snippets_;
};

// The Command field's Return ends the snippet in a line break, which is never typed.
TEST_F(SnippetInsert, ALineBreakAtTheEndRunsNothing) {
    const auto ran = "touch '" + (dir_ / "ran").string() + "'";
    doubleClickSnippet(ran + "\n");
    ASSERT_TRUE(waitUntil([&] { return screenHolds("ready> " + ran); })) << screen();
    runOwnCommand();
    EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

// Several lines would each run as they arrive: the user is asked first, and Escape types
// nothing.
TEST_F(SnippetInsert, SeveralLinesAskFirst) {
    doubleClickSnippet("touch '" + (dir_ / "first").string() + "'\ntouch '" +
                       (dir_ / "second").string() + "'\n");
    const auto heading = LineInsert::severalLinesAlert().message;
    AdwMessageDialog* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = shownAlert(heading)) != nullptr; }));
    ASSERT_TRUE(test::focusWindow(*Glib::wrap(GTK_WINDOW(alert))));
    test::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return shownAlert(heading) == nullptr; }));
    runOwnCommand();
    EXPECT_FALSE(fs::exists(dir_ / "first"));
    EXPECT_FALSE(screenHolds("second")) << screen();
}

}  // namespace
}  // namespace quorvel
