/*
 * Checks that the main terminal window stays usable with a screen reader. The first test adds a
 * grouped host, an ungrouped host, a snippet and a temporary folder. It then takes one window
 * through each pane combination, a second tab, each editor sheet and Preferences, and after each
 * step expects no unnamed controls among the shown windows. The second test finds each header-bar
 * panel button by its accessible label. Over two flips it checks that the button's active state
 * and its pressed accessibility state both follow the panel. Both tests share the harness's store
 * and window manager, so they undo what they add and close their frame.
 */
#include <gtest/gtest.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "UiHarness.h"
#include "core/app/AppContext.h"
#include "core/files/FileBrowserModel.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContainer.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/AccessibleLabel.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/files/FileBrowserView.h"
#include "ui/files/FileListView.h"
#include "ui/sidebar/SidebarView.h"

namespace quorvel {
namespace {

using test::waitUntil;

// Each state of the window a screen reader user meets: every control that takes the keyboard
// has a name of ours and says what kind of control it is.
TEST(AccessibleTree, EveryControlOfTheWindowHasANameInEachState) {
    // A group with a host, a host without one and a snippet, gone again after the test.
    auto& store = test::sharedContext().store().mainContext();
    // The sidebar has one host inside a group and one outside it, so both kinds of row are named.
    auto group = std::make_shared<HostGroup>("Lab");
    auto grouped = std::make_shared<SSHHost>("db", "db1", "admin", 22, "", group);
    auto ungrouped = std::make_shared<SSHHost>("web", "web1", "admin", 22, "", nullptr);
    auto snippet = std::make_shared<Snippet>("Disk", "df -h", "");
    store.insert(grouped);
    store.insert(ungrouped);
    store.insert(snippet);
    // Runs the lambda from its destructor, so the entries leave the shared store even when an
    // ASSERT returns early; the hosts are removed before the group the first one points to.
    struct Removal {
        std::function<void()> remove;
        ~Removal() { remove(); }
    } removal{[&] {
        store.remove(grouped);
        store.remove(ungrouped);
        store.remove(group);
        store.remove(snippet);
    }};
    // One file and one folder, which is why the browser is later expected to show exactly two
    // rows.
    test::TempDir folder;
    std::ofstream(folder / "notes.txt") << "hello\n";
    std::filesystem::create_directories(folder / "projects");

    auto& windows = test::sharedDelegate().windowManager();
    auto& tab = windows.openWindow(nullptr);
    auto& frame = *windows.keyFrame();
    ASSERT_TRUE(test::focusWindow(frame));
    auto& state = tab.uiState();
    // What the window shows once it is at rest, for the state named.
    auto findings = [](const char* state) {
        EXPECT_TRUE(test::waitForLayout()) << state;
        return test::unnamedControlsOfShownWindows();
    };
    const std::set<std::string> none;

    state.setShowFileBrowser(true);
    // The browser view exists only after the main loop has run, so its pointer is polled rather
    // than read at once.
    ASSERT_TRUE(waitUntil([&] { return tab.rootView().fileBrowserView() != nullptr; }));
    // The browser follows the shell there.
    auto& browser = *tab.rootView().fileBrowserView();
    // The path is quoted so a temporary folder with spaces still works; '\r' is Return for the
    // shell.
    tab.session().terminalView().typeText("cd '" + folder.path().string() + "'\r");
    // The model reports the resolved path, so the folder is canonicalised before comparing, in
    // case the temporary path runs through a symlink.
    const auto shown = std::filesystem::canonical(folder.path()).string();
    ASSERT_TRUE(waitUntil(
        [&] { return browser.model().path() == shown && browser.table().rows().size() == 2; }));
    EXPECT_EQ(findings("hosts, terminal and files"), none) << "hosts, terminal and files";

    // Every combination of the panes beside the terminal.
    for (int panes = 0; panes < 8; ++panes) {
        // The three low bits pick the panes, so the eight values cover every combination; for
        // example, 5 shows the sidebar and File Info but not the browser.
        const bool sidebar = panes & 1, files = panes & 2, info = panes & 4;
        // The action flips the sidebar rather than setting it, so it is sent only when the
        // visibility differs from the wanted one.
        if (frame.sidebar().get_visible() != sidebar) frame.activate_action("win.toggle-sidebar");
        state.setShowFileBrowser(files);
        state.setShowFileInfo(info);
        const auto shown = std::string(sidebar ? "sidebar " : "") + (files ? "files " : "") +
                           (info ? "File Info " : "") + "and terminal";
        EXPECT_EQ(findings(shown.c_str()), none) << shown;
    }
    // Later states expect the browser shown, whatever the last combination left.
    state.setShowFileBrowser(true);

    state.setSidebarTab(SidebarTab::snippets);
    state.setShowAssistant(true);
    state.setShowFileInfo(true);
    EXPECT_EQ(findings("snippets, the assistant and File Info"), none)
        << "snippets, the assistant and File Info";

    windows.openTab(nullptr);
    ASSERT_EQ(frame.tabCount(), 2);
    EXPECT_EQ(findings("two tabs"), none) << "two tabs";

    auto& sidebar = frame.sidebar();
    // Pointers to the three entry functions, called on the newest tab's state; each must open an
    // editor sheet on the sidebar.
    for (auto open : {&WindowUIState::newHostEntry, &WindowUIState::newGroupEntry,
                      &WindowUIState::newSnippetEntry}) {
        (windows.controllers().back()->uiState().*open)();
        ASSERT_TRUE(waitUntil([&] { return sidebar.currentEditor() != nullptr; }));
        EXPECT_EQ(findings("an editor sheet"), none) << "an editor sheet";
        // The editor is closed as a window, and the test waits for it to be gone, so the next pass
        // sees a new sheet.
        dynamic_cast<Gtk::Window&>(*sidebar.currentEditor()).close();
        ASSERT_TRUE(waitUntil([&] { return sidebar.currentEditor() == nullptr; }));
    }

    frame.get_application()->activate_action("show-settings");
    EXPECT_EQ(findings("Preferences"), none) << "Preferences";
    // Closes every top-level window without a transient parent that is neither this frame nor
    // another terminal frame, Preferences among them, so later tests do not meet it.
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_transient_for() == nullptr && window != &frame &&
            !dynamic_cast<TerminalFrameWindow*>(window))
            window->close();
    frame.closeAllTabs();
    frame.close();
}

// The header bar's panel buttons look pressed while their panel shows, and are toggle buttons
// that tell a screen reader so, in both states.
TEST(AccessibleTree, PanelButtonsArePressedWhileTheirPanelShows) {
    auto& windows = test::sharedDelegate().windowManager();
    auto& tab = windows.openWindow(nullptr);
    auto& frame = *windows.keyFrame();
    ASSERT_TRUE(test::focusWindow(frame));
    auto& state = tab.uiState();
    // Returns the first toggle button under the frame whose accessible label matches, since an
    // empty mismatch text means a match; it returns null when none does.
    auto button = [&](const std::string& name) -> Gtk::ToggleButton* {
        for (auto* each : test::descendants<Gtk::ToggleButton>(frame))
            if (test::accessibleLabelMismatch(*each, name).empty()) return each;
        return nullptr;
    };
    // Each panel pairs how its visibility is read with how it is flipped: the sidebar through the
    // window action, the others through the tab's UI state.
    struct Panel {
        const char* name;
        std::function<bool()> shown;
        std::function<void()> toggle;
    };
    const Panel panels[] = {
        {"Hosts & Snippets", [&] { return frame.sidebar().get_visible(); },
         [&] { frame.activate_action("win.toggle-sidebar"); }},
        {"Files", [&] { return state.showFileBrowser(); },
         [&] { state.setShowFileBrowser(!state.showFileBrowser()); }},
        {"File Info", [&] { return state.showFileInfo(); },
         [&] { state.setShowFileInfo(!state.showFileInfo()); }},
        {"AI Assistant", [&] { return state.showAssistant(); },
         [&] { state.setShowAssistant(!state.showAssistant()); }},
    };
    for (const auto& panel : panels) {
        auto* toggle = button(panel.name);
        ASSERT_NE(toggle, nullptr) << panel.name << " is a toggle button";
        // Checks, flips, checks the opposite state and flips again, so each panel ends as it
        // began.
        for (int round = 0; round < 2; ++round) {
            // Waits for layout so the button has caught up with the state just changed.
            ASSERT_TRUE(test::waitForLayout());
            const bool shown = panel.shown();
            EXPECT_EQ(toggle->get_active(), shown) << panel.name;
            EXPECT_TRUE(test::accessibleStateIs(*toggle, GTK_ACCESSIBLE_STATE_PRESSED, shown))
                << panel.name << (shown ? " shown" : " hidden");
            panel.toggle();
        }
    }
    frame.closeAllTabs();
    frame.close();
}

}  // namespace
}  // namespace quorvel
