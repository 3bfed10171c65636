/*
 * Tests SidebarView in a window of its own over a fresh ModelContainer and UserDefaults in a
 * per-test temporary directory, so each test starts with an empty store. SidebarWindow hands the
 * view two callbacks, which record each host it opens and each text it types. The tests drive the
 * host, group and snippet editor sheets, row menus and deletion with Undo toasts, the filter and
 * its no-match line, and keyboard movement through the list. They also check the rows the list
 * reuses while filtering and scrolling, and dragging a host onto a group header in a second window
 * with real pointer input.
 */
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/inscription.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include "SidebarUiHarness.h"
#include "core/sidebar/HostReference.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContainer.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/tabstate/WindowUIState.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"
#include "support/ui/AccessibleLabel.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/WidgetTree.h"
#include "ui/common/SnippetEditorView.h"
#include "ui/common/ToastArea.h"
#include "ui/sidebar/GroupEditorView.h"
#include "ui/sidebar/GroupHeader.h"
#include "ui/sidebar/HostEditorView.h"
#include "ui/sidebar/SidebarListCell.h"
#include "ui/sidebar/SidebarRow.h"
#include "ui/sidebar/SidebarView.h"

// Xlib last: its macros clash with the C++ wrappers.
#include <gdk/x11/gdkx.h>

namespace quorvel {
namespace {

using test::waitUntil;

// A window holding a sidebar over a store of its own.
struct SidebarWindow {
    // The callbacks record each host the sidebar opens and each text it would type, for the tests
    // to read.
    SidebarWindow(ModelContext& context, std::shared_ptr<UserDefaults> defaults) {
        sidebar = Gtk::make_managed<SidebarView>(
            context, uiState,
            [this](const std::shared_ptr<SSHHost>& host) { opened.push_back(host); },
            [this](const std::string& text) { typed.push_back(text); }, std::move(defaults));
        window.set_default_size(300, 600);
        // As in the frame, toasts show over the sidebar's window.
        auto* toasts = Gtk::make_managed<ToastArea>([] { return false; });
        toasts->set_child(*sidebar);
        window.set_child(*toasts);
        window.present();
        // Tests start only once the sidebar is on screen.
        waitUntil([this] { return sidebar->get_mapped(); });
    }
    // Destroying the window in the body takes down the managed sidebar while uiState, which the
    // sidebar was given, still exists.
    ~SidebarWindow() { window.destroy(); }

    Gtk::Window window;
    WindowUIState uiState;
    SidebarView* sidebar = nullptr;
    std::vector<std::shared_ptr<SSHHost>> opened;
    std::vector<std::string> typed;
};

class SidebarViewTest : public ::testing::Test {
  protected:
    SidebarViewTest() {
        // Called only for what it sets up, before any widget is built.
        test::sharedDelegate();
        // The store and defaults live in this test's own temporary directory.
        container = std::make_unique<ModelContainer>(dir / "Quorvel.store");
        defaults = std::make_shared<UserDefaults>(dir / "defaults.json");
        main = std::make_unique<SidebarWindow>(container->mainContext(), defaults);
    }
    ModelContext& context() { return container->mainContext(); }
    SidebarModel& model() { return main->sidebar->model(); }
    // Returns null when no sheet shows up or when the sheet is of another kind; callers assert on
    // it.
    template <class Sheet>
    Sheet* waitForSheet() {
        waitUntil([this] { return main->sidebar->currentEditor() != nullptr; });
        return dynamic_cast<Sheet*>(main->sidebar->currentEditor());
    }
    bool sheetClosed() {
        return waitUntil([this] { return main->sidebar->currentEditor() == nullptr; });
    }
    // Returns the first button under root whose label is exactly label, or null.
    static Gtk::Button* button(Gtk::Widget& root, const std::string& label) {
        for (auto* b : test::descendants<Gtk::Button>(root))
            if (b->get_label().raw() == label) return b;
        return nullptr;
    }

    test::TempDir dir;
    std::unique_ptr<ModelContainer> container;
    std::shared_ptr<UserDefaults> defaults;
    std::unique_ptr<SidebarWindow> main;
};

TEST_F(SidebarViewTest, NewHostSheetQuickAddNameRuleAndSave) {
    // A new host entry, asked through the window state, opens a sheet modal over the sidebar's
    // window; the sheet starts at port 22 and cannot be confirmed yet.
    main->uiState.newHostEntry();
    auto* sheet = waitForSheet<HostEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->get_modal());
    EXPECT_EQ(sheet->get_transient_for(), &main->window);
    EXPECT_EQ(sheet->confirmButton().get_label(), "Add Host");
    EXPECT_FALSE(sheet->confirmButton().get_sensitive());
    EXPECT_EQ(sheet->portField().get_text(), "22");

    // "ssh -p 2222 admin@db1" splits into user admin, host db1 and port 2222.
    sheet->quickAddField().set_text("ssh -p 2222 admin@db1");
    EXPECT_EQ(sheet->userField().get_text(), "admin");
    EXPECT_EQ(sheet->hostField().get_text(), "db1");
    EXPECT_EQ(sheet->portField().get_text(), "2222");
    // A quick add fills Host alone: the sheet says what Add Host waits for.
    EXPECT_FALSE(sheet->confirmButton().get_sensitive());
    EXPECT_TRUE(sheet->problemLine().get_visible());
    EXPECT_EQ(sheet->problemLine().get_text(), "Name is empty: give the host a name.");
    sheet->nameField().set_text("Database");
    EXPECT_TRUE(sheet->confirmButton().get_sensitive());
    EXPECT_FALSE(sheet->problemLine().get_visible());

    // ssh would read a host that starts with a dash as an option, so the sheet refuses it with a
    // problem line.
    sheet->hostField().set_text("-oProxyCommand=touch");
    EXPECT_FALSE(sheet->confirmButton().get_sensitive());
    EXPECT_TRUE(sheet->problemLine().get_visible());
    EXPECT_FALSE(sheet->problemLine().get_text().empty());
    sheet->hostField().set_text("db1");
    // A group name that does not exist yet gives the saved host a new group of that name.
    sheet->groupField().set_text("Lab");
    sheet->confirmButton().activate();

    ASSERT_TRUE(sheetClosed());
    // Saving clears the creation flag, and the new row appears under the given name.
    EXPECT_FALSE(main->uiState.creatingHost());
    ASSERT_EQ(model().hosts().size(), 1u);
    auto host = model().hosts().front();
    EXPECT_EQ(host->port(), 2222);
    EXPECT_EQ(host->username(), std::optional<std::string>("admin"));
    ASSERT_TRUE(host->group());
    EXPECT_EQ(host->group()->name(), "Lab");
    EXPECT_TRUE(waitUntil([&] { return test::findRow(*main->sidebar, "Database") != nullptr; }));
}

// The "+" button's tooltip gives way to its open menu and comes back once it closes.
// A screen reader names the filter and the add button, not their widget types.
TEST_F(SidebarViewTest, EveryControlHasANameForScreenReaders) {
    // An empty list means every control has an accessible name.
    EXPECT_EQ(test::unnamedControls(*main->sidebar), std::vector<std::string>{});
    EXPECT_EQ(
        test::accessibleLabelMismatch(main->sidebar->filterField(), "Filter hosts and snippets"),
        "");
}

TEST_F(SidebarViewTest, TheAddButtonsTooltipLeavesItsOpenMenu) {
    const std::string tooltip = "New host, group or snippet";
    Gtk::MenuButton* add = nullptr;
    // The add button is found by its tooltip.
    for (auto* button : test::descendants<Gtk::MenuButton>(*main->sidebar))
        if (button->get_tooltip_text().raw() == tooltip) add = button;
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(test::focusWindow(main->window));
    ASSERT_TRUE(test::clickWidget(*add, 5, 5));
    ASSERT_TRUE(waitUntil([&] { return add->get_popover() && add->get_popover()->get_mapped(); }));
    // While its menu is open the button has no tooltip; the same text returns after Escape.
    EXPECT_FALSE(add->get_has_tooltip());
    test::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return !add->get_popover()->get_mapped(); }));
    EXPECT_EQ(add->get_tooltip_text().raw(), tooltip);
}

// Hosts that differ only by port read differently.
TEST_F(SidebarViewTest, HostRowShowsAPortOtherThan22) {
    // Same user and host on different ports: port 22 is left out of the subtitle, and any other
    // port is added after a colon.
    context().insert(std::make_shared<SSHHost>("db", "db1", "admin", 22, "", nullptr));
    context().insert(std::make_shared<SSHHost>("db-alt", "db1", "admin", 2222, "", nullptr));
    ASSERT_TRUE(waitUntil([&] { return test::findRow(*main->sidebar, "db-alt") != nullptr; }));
    EXPECT_EQ(test::findRow(*main->sidebar, "db")->subtitleText(), "admin@db1");
    EXPECT_EQ(test::findRow(*main->sidebar, "db-alt")->subtitleText(), "admin@db1:2222");
}

// Delete takes the row away at once with a toast; Undo brings it back, and the toast's end
// deletes it from the store. Up from the top of the menu stays there rather than wrapping
// round to Delete.
TEST_F(SidebarViewTest, DeleteOffersUndoAndTheMenuDoesNotWrapToDelete) {
    auto web = std::make_shared<SSHHost>("web", "w1", std::nullopt, 22, "", nullptr);
    context().insert(web);
    SidebarRow* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = test::findRow(*main->sidebar, "web")) != nullptr; }));
    ASSERT_TRUE(test::focusWindow(main->window));
    // A pointer left over the menu by an earlier test would open the Group submenu.
    test::parkPointer();
    // Down moves onto the first item; three presses of Up from there stay on the top item instead
    // of wrapping.
    row->showMenu();
    auto focusedLabel = [&]() -> std::string {
        auto* focus = main->window.get_focus();
        if (!focus) return "";
        auto labels = test::descendants<Gtk::Label>(*focus);
        return labels.empty() ? "" : labels.front()->get_text();
    };
    test::pressKeys("Down");
    ASSERT_TRUE(waitUntil([&] { return !focusedLabel().empty(); }));
    for (int i = 0; i < 3; ++i) test::pressKeys("Up");
    EXPECT_EQ(focusedLabel(), "Connect in New Tab");
    test::pressKeys("Escape");

    // Runs the fifth entry of the host's menu without opening the menu; the toast it raises shows
    // that the entry deletes.
    model().hostContextMenu(web)[4].run();
    AdwToast* toast = main->sidebar->deletionToasts().toast();
    ASSERT_NE(toast, nullptr);
    EXPECT_STREQ(adw_toast_get_title(toast), "“web” deleted");
    EXPECT_STREQ(adw_toast_get_button_label(toast), "_Undo");
    // The row goes at once, while the store still holds the host.
    ASSERT_TRUE(waitUntil([&] { return test::findRow(*main->sidebar, "web") == nullptr; }));
    // Undo is clicked through its signal and the toast then dismissed; the host comes back, and
    // the store keeps exactly one.
    g_signal_emit_by_name(toast, "button-clicked");
    adw_toast_dismiss(toast);
    ASSERT_TRUE(waitUntil([&] { return test::findRow(*main->sidebar, "web") != nullptr; }));
    EXPECT_EQ(context().fetchAll<SSHHost>().size(), 1u);

    model().hostContextMenu(web)[4].run();
    // Dismissing the toast without Undo commits the deletion to the store and clears the current
    // toast.
    adw_toast_dismiss(main->sidebar->deletionToasts().toast());
    EXPECT_TRUE(context().fetchAll<SSHHost>().empty()) << "the toast's end commits";
    EXPECT_EQ(main->sidebar->deletionToasts().toast(), nullptr);
}

TEST_F(SidebarViewTest, CancelLeavesHostAndEditCanOpenAgain) {
    auto host = std::make_shared<SSHHost>("web", "w1", std::nullopt, 22, "", nullptr);
    context().insert(host);
    model().editHost(host);
    auto* sheet = waitForSheet<HostEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->confirmButton().get_label(), "Save");
    // A new name and a new group are both typed, then cancelled.
    sheet->nameField().set_text("changed");
    sheet->groupField().set_text("New group");
    ASSERT_NE(sheet->get_titlebar(), nullptr);
    auto* cancel = button(*sheet->get_titlebar(), "Cancel");
    ASSERT_NE(cancel, nullptr);
    cancel->activate();
    ASSERT_TRUE(sheetClosed());
    // Nothing is saved: the name stays, and the typed group is not created.
    EXPECT_EQ(host->name(), "web");
    EXPECT_TRUE(context().fetchAll<HostGroup>().empty());
    EXPECT_EQ(model().pendingEditor().kind, SidebarModel::EditorKind::none);

    // The same host can be edited again, and the sheet shows the stored name rather than the
    // cancelled one.
    model().editHost(host);
    sheet = waitForSheet<HostEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->nameField().get_text(), "web");
    sheet->close();
    EXPECT_TRUE(sheetClosed());
}

TEST_F(SidebarViewTest, GroupSheetShowsDuplicateLine) {
    context().insert(std::make_shared<HostGroup>("Work"));
    model().newGroup();
    auto* sheet = waitForSheet<GroupEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->duplicateLine().get_visible());
    // "  work " is trimmed and compared without regard to case against "Work", so it counts as a
    // duplicate; the line quotes the trimmed text.
    sheet->nameField().set_text("  work ");
    EXPECT_TRUE(sheet->duplicateLine().get_visible());
    EXPECT_EQ(sheet->duplicateLine().get_text(), "A group named “work” already exists.");
    EXPECT_FALSE(sheet->confirmButton().get_sensitive());
    // Return in the field arrives as activate; while the name is refused the sheet stays open.
    g_signal_emit_by_name(sheet->nameField().gobj(), "activate");
    EXPECT_EQ(main->sidebar->currentEditor(), sheet) << "Return does nothing while refused";
    sheet->nameField().set_text("Lab");
    // Activating a free name saves and closes the sheet, which leaves two groups, Work and Lab.
    g_signal_emit_by_name(sheet->nameField().gobj(), "activate");
    ASSERT_TRUE(sheetClosed());
    EXPECT_EQ(model().groups().size(), 2u);
}

TEST_F(SidebarViewTest, SnippetSheetEnablesOnTitleAndCommand) {
    model().newSnippet();
    auto* sheet = waitForSheet<SnippetEditorView>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->confirmButton().get_label(), "Add Snippet");
    EXPECT_FALSE(sheet->confirmButton().get_sensitive());
    sheet->titleField().set_text("Disk");
    // A title alone is not enough; a command is needed too.
    EXPECT_FALSE(sheet->confirmButton().get_sensitive());
    sheet->commandField().get_buffer()->set_text("df -h");
    EXPECT_TRUE(sheet->confirmButton().get_sensitive());
    sheet->confirmButton().activate();
    ASSERT_TRUE(sheetClosed());
    ASSERT_EQ(model().snippets().size(), 1u);
    EXPECT_EQ(model().snippets().front()->command(), "df -h");
    ASSERT_TRUE(waitUntil([&] { return test::findRow(*main->sidebar, "Disk") != nullptr; }));

    // Double-clicking the snippet row types its command through the window's callback and stamps
    // lastUsedAt.
    ASSERT_TRUE(test::pointerDoubleClick(*test::findRow(*main->sidebar, "Disk")));
    ASSERT_TRUE(waitUntil([&] { return !main->typed.empty(); }));
    EXPECT_EQ(main->typed, std::vector<std::string>{"df -h"});
    EXPECT_TRUE(model().snippets().front()->lastUsedAt());
}

TEST_F(SidebarViewTest, FilterFieldFollowsModel) {
    context().insert(std::make_shared<SSHHost>("alpha", "a", std::nullopt, 22, "", nullptr));
    context().insert(std::make_shared<SSHHost>("beta", "b", std::nullopt, 22, "", nullptr));
    // The field writes to the model's filter, which hides beta.
    main->sidebar->filterField().set_text("alp");
    EXPECT_EQ(model().filter(), "alp");
    EXPECT_TRUE(waitUntil([&] { return test::findRow(*main->sidebar, "beta") == nullptr; }));
    // Return in the filter opens the matching host, here the only one, and empties the field.
    g_signal_emit_by_name(main->sidebar->filterField().gobj(), "activate");
    ASSERT_EQ(main->opened.size(), 1u);
    EXPECT_EQ(main->opened.front()->name(), "alpha");
    EXPECT_EQ(main->sidebar->filterField().get_text(), "");
    main->uiState.focusSidebarFilter();
    auto filterFocused = [&] {
        auto* focused = main->window.get_focus();
        return focused && focused->is_ancestor(main->sidebar->filterField());
    };
    EXPECT_TRUE(waitUntil(filterFocused));
    main->sidebar->filterField().set_text("x");
    // Cancelling the filter through the model takes the focus out of the field and empties it.
    main->sidebar->model().cancelFilter();
    EXPECT_FALSE(filterFocused()) << "Escape leaves the field";
    EXPECT_EQ(main->sidebar->filterField().get_text(), "");
}

// A filter that matches nothing puts its line in the list's place and follows the typing
// there; the hosts' rows come back as the same widgets, not built again. The keyboard asked
// into the list goes to the filter that matched nothing, not to the line, which does nothing.
TEST_F(SidebarViewTest, NoMatchLineStandsInForTheRowsWithoutRebuildingThem) {
    context().insert(std::make_shared<SSHHost>("alpha", "a", std::nullopt, 22, "", nullptr));
    context().insert(std::make_shared<SSHHost>("beta", "b", std::nullopt, 22, "", nullptr));
    SidebarRow* alpha = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (alpha = test::findRow(*main->sidebar, "alpha")) != nullptr; }));
    auto shownMessage = [&]() -> std::string {
        for (auto* text : test::descendants<Gtk::Inscription>(*main->sidebar))
            if (text->get_mapped() && text->has_css_class("sidebar-message"))
                return text->get_text();
        return "";
    };
    // "z", then "zq", then "z" again: the message follows the typing both ways, and no host row is
    // shown.
    for (std::string typed : {"z", "zq", "z"}) {
        main->sidebar->filterField().set_text(typed);
        EXPECT_TRUE(waitUntil([&] { return shownMessage() == "No hosts match “" + typed + "”"; }))
            << typed;
        EXPECT_EQ(test::findRow(*main->sidebar, "alpha"), nullptr) << typed;
    }
    ASSERT_TRUE(test::focusWindow(main->window));
    // Focus asked into a list with no matches lands in the filter field.
    main->sidebar->focusList();
    EXPECT_TRUE(waitUntil([&] {
        auto* focus = main->window.get_focus();
        return focus && focus->is_ancestor(main->sidebar->filterField()) && focus->get_mapped();
    }));

    main->sidebar->filterField().set_text("");
    ASSERT_TRUE(waitUntil([&] { return test::findRow(*main->sidebar, "alpha") != nullptr; }));
    // The same widget pointer comes back, so the row was not built anew.
    EXPECT_EQ(test::findRow(*main->sidebar, "alpha"), alpha);
    EXPECT_EQ(shownMessage(), "");
}

// The keyboard stops only on lines that do something: the arrows, Home and End pass over
// section headers and an empty group's "Drag hosts here", and an empty list's message sends it
// to the + button it names. Delete on a host or snippet row deletes it as the menu's Delete
// does, with Undo, and the keyboard goes on to the next row.
TEST_F(SidebarViewTest, TheKeyboardStopsOnlyOnLinesThatActAndDeleteDeletes) {
    ASSERT_TRUE(test::focusWindow(main->window));
    auto keyboardOn = [&](const std::string& name) {
        auto* focus = main->window.get_focus();
        return focus && focus->get_mapped() && test::accessibleLabelMismatch(*focus, name).empty();
    };
    // With the store empty the list holds only its message, so the focus goes to the add menu
    // button.
    main->sidebar->focusList();
    ASSERT_TRUE(waitUntil([&] {
        auto* focus = main->window.get_focus();
        return focus && dynamic_cast<Gtk::MenuButton*>(focus->get_ancestor(GTK_TYPE_MENU_BUTTON));
    }));
    // Return on that button opens its menu.
    test::pressKeys("Return");
    auto* add = dynamic_cast<Gtk::MenuButton*>(
        main->window.get_focus()->get_ancestor(GTK_TYPE_MENU_BUTTON));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(waitUntil([&] { return add->get_popover() && add->get_popover()->get_mapped(); }));
    test::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return !add->get_popover()->get_mapped(); }));

    auto lab = std::make_shared<HostGroup>("Lab");
    context().insert(lab);
    context().insert(std::make_shared<SSHHost>("alpha", "a", std::nullopt, 22, "", nullptr));
    context().insert(std::make_shared<SSHHost>("beta", "b", std::nullopt, 22, "", nullptr));
    ASSERT_TRUE(waitUntil([&] { return test::findRow(*main->sidebar, "beta") != nullptr; }));
    // Lab is empty and alpha and beta have no group, so exactly one "Drag hosts here" line shows,
    // and neither its cell nor the cell's parent takes focus.
    int placeholders = 0;
    for (auto* cell : test::descendants<SidebarListCell>(*main->sidebar)) {
        for (auto* label : test::descendants<Gtk::Label>(*cell)) {
            if (!label->get_mapped() || label->get_text() != "Drag hosts here") continue;
            ++placeholders;
            EXPECT_FALSE(cell->get_focusable() || cell->get_parent()->get_focusable());
        }
    }
    EXPECT_EQ(placeholders, 1);

    main->sidebar->focusList();
    ASSERT_TRUE(waitUntil([&] { return keyboardOn("Lab"); }));
    struct Step {
        const char* key;
        const char* lands;
    };
    // The list reads Lab, Ungrouped, alpha, beta. Down at beta and Up at Lab stay put, while Home
    // and End jump to the first and last lines that act.
    for (auto [key, lands] :
         {Step{"Down", "Ungrouped"}, Step{"Down", "alpha"}, Step{"Down", "beta"},
          Step{"Down", "beta"}, Step{"Up", "alpha"}, Step{"Home", "Lab"}, Step{"Up", "Lab"},
          Step{"End", "beta"}, Step{"Up", "alpha"}}) {
        test::pressKeys(key);
        EXPECT_TRUE(waitUntil([&, lands = lands] { return keyboardOn(lands); }))
            << key << " to " << lands;
    }

    // Delete on alpha removes its row with the same toast as the menu's Delete, and the keyboard
    // moves on to beta.
    test::pressKeys("Delete");
    ASSERT_TRUE(waitUntil([&] { return test::findRow(*main->sidebar, "alpha") == nullptr; }));
    AdwToast* toast = main->sidebar->deletionToasts().toast();
    ASSERT_NE(toast, nullptr);
    EXPECT_STREQ(adw_toast_get_title(toast), "“alpha” deleted");
    EXPECT_TRUE(waitUntil([&] { return keyboardOn("beta"); }));
    // Undo puts alpha back.
    g_signal_emit_by_name(toast, "button-clicked");
    adw_toast_dismiss(toast);
    EXPECT_TRUE(waitUntil([&] { return test::findRow(*main->sidebar, "alpha") != nullptr; }));

    context().insert(std::make_shared<Snippet>("Disk", "df -h", ""));
    // The Snippets list handles Delete the same way.
    main->uiState.setSidebarTab(SidebarTab::snippets);
    main->sidebar->focusList();
    ASSERT_TRUE(waitUntil([&] { return keyboardOn("Disk"); }));
    test::pressKeys("Delete");
    EXPECT_TRUE(waitUntil([&] { return test::findRow(*main->sidebar, "Disk") == nullptr; }));
    ASSERT_NE(main->sidebar->deletionToasts().toast(), nullptr);
    EXPECT_STREQ(adw_toast_get_title(main->sidebar->deletionToasts().toast()), "“Disk” deleted");
}

// In the snippet sheet Tab goes from Command on to Notes instead of into the command, and
// Ctrl+Return saves from any field, the multi-line ones too.
TEST_F(SidebarViewTest, SheetsTakeTabAndCtrlReturnAsForms) {
    model().newSnippet();
    auto* sheet = waitForSheet<SnippetEditorView>();
    ASSERT_NE(sheet, nullptr);
    // The sheet needs the keyboard for the typed keys to reach it.
    ASSERT_TRUE(test::focusWindow(*sheet));
    gtk_widget_grab_focus(sheet->titleField().gobj());
    test::typeText("Disk");
    test::pressKeys("Tab");
    ASSERT_TRUE(waitUntil([&] { return sheet->get_focus() == &sheet->commandField(); }));
    test::typeText("df -h");
    test::pressKeys("Tab");
    // The focus moves to another text view, Notes, rather than staying in Command.
    EXPECT_TRUE(waitUntil([&] {
        auto* focus = sheet->get_focus();
        return focus && focus != &sheet->commandField() &&
               dynamic_cast<Gtk::TextView*>(focus) != nullptr;
    })) << "on to Notes";
    // Ctrl+Return saves from Notes; Notes was never typed into, so it stays empty.
    test::pressKeys("ctrl+Return");
    ASSERT_TRUE(sheetClosed());
    ASSERT_EQ(model().snippets().size(), 1u);
    EXPECT_EQ(model().snippets().front()->title(), "Disk");
    EXPECT_EQ(model().snippets().front()->command(), "df -h");
    EXPECT_EQ(model().snippets().front()->notes(), "");
}

// The list keeps rows beyond the view, and those show the line now at their place only once
// they come into view: whatever the filter and wherever the list is scrolled to, every row
// on screen shows the line at its place.
TEST_F(SidebarViewTest, RowsOnScreenShowTheLinesAtTheirPlacesAfterFilteringAndScrolling) {
    for (int i = 0; i < 300; ++i)
        context().insert(std::make_shared<SSHHost>("host-" + std::to_string(i), "h", std::nullopt,
                                                   22, "", nullptr));
    auto& list = main->sidebar->listView();
    auto& scroller = *list.get_parent();
    // Adds a tick callback that counts frames and removes itself by returning false once the count
    // reaches frames; the wait ends when that many frames have been drawn.
    auto afterFrames = [&](int frames) {
        int ticks = 0;
        list.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
            ++ticks;
            return ticks < frames;
        });
        return waitUntil([&] { return ticks >= frames; });
    };
    // The rows on screen that show another line than the one at their place, and how many
    // rows are on screen.
    auto onScreen = [&](std::string& wrong) {
        int shown = 0;
        const auto& lines = model().lines();
        for (auto* cell : test::descendants<SidebarListCell>(list)) {
            graphene_rect_t bounds;
            // A cell counts as on screen when its bounds in the scroller overlap the band from 0
            // to the scroller's height.
            if (!cell->get_mapped() ||
                !gtk_widget_compute_bounds(GTK_WIDGET(cell->gobj()), scroller.gobj(), &bounds) ||
                bounds.origin.y + bounds.size.height <= 0 ||
                bounds.origin.y >= scroller.get_height())
                continue;
            ++shown;
            // position() is the index of the line the cell stands for; none, or an index past the
            // model's lines, means its place was taken away.
            auto place = cell->position();
            if (!place || *place >= lines.size()) {
                wrong += " (a row of a place taken away)";
                continue;
            }
            auto item = model().library().rowItems()->item(lines[*place]);
            // The expected title is the host's name, or empty for a line that holds no host, such
            // as a header.
            const std::string expected = item->host() ? item->host()->name() : "";
            std::string title;
            // The cell's title is taken from its last visible SidebarRow.
            for (auto* row : test::descendants<SidebarRow>(*cell))
                if (row->get_visible()) title = row->titleText();
            if (title != expected) wrong += " " + title + " for " + expected;
        }
        return shown;
    };
    auto adjustment = list.get_vadjustment();
    struct Step {
        std::string filter;
        double scroll;  // a share of the scrollable range
    };
    // "host-1" matches host-1, host-10 to host-19 and host-100 to host-199, 111 hosts in all.
    // "host-12" matches host-12 and host-120 to host-129, 11 hosts. "host-2" matches 111 again,
    // and "" matches all 300. Filter changes go both ways: narrowing, widening and back.
    for (const auto& step : std::vector<Step>{{"host-1", 0},
                                              {"host-1", 1},
                                              {"host-12", 0},
                                              {"host-1", 0},
                                              {"host-1", 0.5},
                                              {"", 0.5},
                                              {"", 1},
                                              {"host", 1},
                                              {"host-2", 0},
                                              {"", 0}}) {
        main->sidebar->filterField().set_text(step.filter);
        // The test waits two frames after the filter and three after the scroll, so the list has
        // laid out and bound its rows before it is checked.
        ASSERT_TRUE(afterFrames(2));
        // The scroll share maps onto upper minus page size: 0 is the top, 1 the bottom and 0.5
        // halfway.
        adjustment->set_value(step.scroll *
                              (adjustment->get_upper() - adjustment->get_page_size()));
        ASSERT_TRUE(afterFrames(3));
        std::string wrong;
        // More than five rows must be on screen, so an empty view cannot pass the check.
        EXPECT_GT(onScreen(wrong), 5) << step.filter << " at " << step.scroll;
        EXPECT_EQ(wrong, "") << step.filter << " at " << step.scroll;
    }
}

TEST_F(SidebarViewTest, HostDraggedToAnotherWindowJoinsGroup) {
    auto lab = std::make_shared<HostGroup>("Lab");
    context().insert(lab);
    auto host = std::make_shared<SSHHost>("mover", "m", std::nullopt, 22, "", nullptr);
    context().insert(host);
    // A second window over the same store and defaults.
    SidebarWindow second(context(), defaults);
    auto xid = gdk_x11_surface_get_xid(second.window.get_surface()->gobj());
    // Moves the window to x 700 by its X id, clear of the first window, which is 300 pixels wide.
    ASSERT_EQ(std::system(("xdotool windowmove --sync " + std::to_string(xid) + " 700 0").c_str()),
              0);
    GroupHeader* header = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* h : test::descendants<GroupHeader>(*second.sidebar))
            if (h->get_mapped() && h->titleText() == "Lab") header = h;
        return header != nullptr && test::findRow(*main->sidebar, "mover") != nullptr;
    }));
    auto* row = test::findRow(*main->sidebar, "mover");

    // Each step waits for the toolkit to see it, so a busy machine cannot reorder them.
    draggedHostID().reset();
    // A row is shown before it is laid out; pressing then would miss it.
    ASSERT_TRUE(test::pointerHover(*row, 20, row->get_height() / 2.0)) << "the row is not hovered";
    test::pointerButton(true);
    // draggedHostID was reset above, so a value left by an earlier drag cannot end this wait.
    int step = 0;
    ASSERT_TRUE(waitUntil([&] {
        // Up to 40 moves of 3 pixels each, at most 120 pixels to the right, until the drag starts.
        if (step < 40) test::pointerMove(*row, 20 + ++step * 3, row->get_height() / 2.0);
        return draggedHostID().has_value();
    })) << "the drag did not start";
    int jiggle = 0;
    // Each poll moves the pointer one pixel over the header and back the next time, so the drop
    // target keeps getting motion until it highlights.
    ASSERT_TRUE(waitUntil([&] {
        test::pointerMove(*header, header->get_width() / 2.0 + (++jiggle % 2),
                          header->get_height() / 2.0);
        return header->has_css_class("targeted");
    })) << "the header was not highlighted";
    // Releasing the button drops the host on Lab.
    test::pointerButton(false);
    EXPECT_TRUE(waitUntil([&] { return host->group() == lab; }));
    EXPECT_FALSE(draggedHostID()) << "the drop takes the dragged host";
}

}  // namespace
}  // namespace quorvel
