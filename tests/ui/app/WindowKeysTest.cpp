#include <adwaita.h>
#include <giomm/settings.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/paned.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/popovermenubar.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <functional>
#include <optional>
#include <string>

#include "UiHarness.h"
#include "core/sidebar/SidebarModel.h"
#include "core/store/ModelContainer.h"
#include "core/store/Persistence.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "platform/UserDefaults.h"
#include "support/TestContext.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/ScreenWait.h"
#include "support/ui/WidgetPixels.h"
#include "support/ui/WidgetTree.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/MainMenu.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/common/ToastArea.h"
#include "ui/files/FileBrowserView.h"
#include "ui/hosttools/HostInfoPopover.h"
#include "ui/sidebar/HostEditorView.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/terminal/QuorvelTerminalView.h"
#include "ui/terminal/TerminalContainerView.h"
#include "ui/terminal/TerminalContextMenu.h"

namespace quorvel {
namespace {

using test::waitUntil;

// A window of its own whose terminal has the keyboard and shows what keys send (cat -vT).
class WindowKeys : public testing::Test {
  protected:
    void SetUp() override {
        // The default size, whatever an earlier test left stored.
        test::sharedContext().defaults().setString("TerminalWindow", "1080 680");
        controller = &test::sharedDelegate().windowManager().openWindow(nullptr);
        view = dynamic_cast<QuorvelTerminalView*>(&controller->session().terminalView());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(test::waitWhileRunning(controller->session(),
                                           [&] { return view->childProcessID().has_value(); }));
        frame = test::sharedDelegate().windowManager().keyFrame();
        ASSERT_NE(frame, nullptr);
        test::parkPointer();
        ASSERT_TRUE(test::focusWindow(*frame));
        view->widget().grab_focus();
        ASSERT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));
    }
    // Closed without the question that running programs would raise.
    void TearDown() override {
        if (!frame) return;
        bool sidebarFreed = false;
        auto* sidebar = G_OBJECT(frame->sidebar().gobj());
        g_object_weak_ref(sidebar, &WindowKeys::freed, &sidebarFreed);
        frame->closeAllTabs();
        frame->close();
        // GTK may keep a window that had the keyboard; its sidebar goes with the frame.
        EXPECT_TRUE(waitUntil([&] { return sidebarFreed; }));
        if (!sidebarFreed) g_object_weak_unref(sidebar, &WindowKeys::freed, &sidebarFreed);
    }
    static void freed(gpointer flag, GObject*) { *static_cast<bool*>(flag) = true; }

    void showKeys() {
        view->typeText("stty -echo; echo READY; cat -vT\n");
        ASSERT_TRUE(test::waitForScreen(controller->session(), "READY\n"));
    }
    // What the terminal received up to the line end that ends the check.
    ::testing::AssertionResult screenShows(const std::string& text) {
        view->typeText("\n");
        return test::waitForScreen(controller->session(), text);
    }

    TerminalWindowController* controller = nullptr;
    QuorvelTerminalView* view = nullptr;
    TerminalFrameWindow* frame = nullptr;
};

TEST_F(WindowKeys, KeysThatTerminalProgramsNeedReachTheTerminal) {
    showKeys();
    const int tabs = frame->tabCount();
    for (const char* key : {"F10", "ctrl+Home", "ctrl+End", "ctrl+Tab", "ctrl+shift+Tab", "alt+0"})
        test::pressKeys(key);
    EXPECT_TRUE(screenShows("^[[21~^[[1;5H^[[1;5F^I^[[Z^[0\n"));
    EXPECT_EQ(frame->tabCount(), tabs);
}

TEST_F(WindowKeys, TheGnomeTabKeysStayWithTheTabs) {
    auto& manager = test::sharedDelegate().windowManager();
    auto& second = manager.openTab(nullptr);
    ASSERT_EQ(frame->selectedController(), &second);
    ASSERT_TRUE(
        waitUntil([&] { return second.session().terminalView().childProcessID().has_value(); }));
    test::pressKeys("ctrl+Page_Up");
    ASSERT_TRUE(waitUntil([&] { return frame->selectedController() == controller; }));
    test::pressKeys("alt+2");
    ASSERT_TRUE(waitUntil([&] { return frame->selectedController() == &second; }));
    test::pressKeys("ctrl+shift+Page_Up");
    ASSERT_TRUE(waitUntil([&] { return frame->controllers().front() == &second; }));
}

// On a US layout Shift+2 is "@": the accelerator still fires, and nothing reaches the shell.
TEST_F(WindowKeys, ShiftControlDigitAcceleratorsMatchTheKeyPressed) {
    showKeys();
    auto& state = controller->uiState();
    test::pressKeys("ctrl+shift+2");
    ASSERT_TRUE(waitUntil([&] { return state.sidebarTab() == SidebarTab::snippets; }));
    test::pressKeys("ctrl+shift+1");
    ASSERT_TRUE(waitUntil([&] { return state.sidebarTab() == SidebarTab::hosts; }));
    test::pressKeys("ctrl+shift+2");
    ASSERT_TRUE(waitUntil([&] { return state.sidebarTab() == SidebarTab::snippets; }));
    view->typeText("END");
    EXPECT_TRUE(screenShows("READY\nEND\n"));
}

// The file browser is open in a new window, so the chord's first press closes it; the toolbar
// toggle and the menu's check follow, and no part of the chord reaches the shell. Shown again,
// the browser leaves the keyboard in the terminal: what is typed next runs there.
TEST_F(WindowKeys, TheFileBrowserChordTogglesFromItsFirstPress) {
    showKeys();
    auto& state = controller->uiState();
    auto& place = controller->rootView().fileBrowserPlace();
    auto action = frame->lookup_action("toggle-file-browser");
    ASSERT_TRUE(action);
    auto checked = [&] {
        bool value = false;
        action->get_state(value);
        return value;
    };
    ASSERT_TRUE(state.showFileBrowser());
    ASSERT_TRUE(waitUntil([&] { return place.get_mapped(); }));
    EXPECT_TRUE(checked());
    test::pressKeys("alt+shift+ctrl+f");
    ASSERT_TRUE(waitUntil([&] { return !place.get_mapped(); }));
    EXPECT_FALSE(state.showFileBrowser());
    EXPECT_FALSE(checked());
    EXPECT_EQ(frame->get_focus(), &view->widget());
    test::pressKeys("alt+shift+ctrl+f");
    ASSERT_TRUE(waitUntil([&] { return place.get_mapped(); }));
    EXPECT_TRUE(checked());
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(frame->get_focus(), &view->widget());
    test::typeText("SHOWN");
    test::pressKeys("alt+shift+ctrl+f");
    ASSERT_TRUE(waitUntil([&] { return !place.get_mapped(); }));
    EXPECT_EQ(frame->get_focus(), &view->widget());
    test::typeText("END");
    EXPECT_TRUE(screenShows("READY\nSHOWNEND\n"));
}

bool hasOpenMenu(Gtk::Widget& root) {
    if (auto* menu = dynamic_cast<Gtk::PopoverMenu*>(&root); menu && menu->get_visible())
        return true;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (hasOpenMenu(*child)) return true;
    return false;
}

// The header bar's primary menu button.
Gtk::MenuButton* mainMenuButton(Gtk::Widget& frame) {
    for (auto* button : test::descendants<Gtk::MenuButton>(frame))
        if (button->get_icon_name() == "open-menu-symbolic") return button;
    return nullptr;
}

bool mainMenuOpen(Gtk::Widget& frame) {
    auto* button = mainMenuButton(frame);
    return button && button->get_popover() && button->get_popover()->get_mapped();
}

// Whether a submenu still slides in: a click then lands where the item is not yet.
bool sliding(Gtk::Widget& item) {
    for (auto* above = item.get_parent(); above; above = above->get_parent())
        if (auto* stack = dynamic_cast<Gtk::Stack*>(above);
            stack && stack->get_transition_running())
            return true;
    return false;
}

// The mapped item of the open menu that shows label, once it stands still.
Gtk::Widget* menuItem(Gtk::MenuButton& button, const std::string& label) {
    auto* popover = button.get_popover();
    if (!popover) return nullptr;
    for (auto* text : test::descendants<Gtk::Label>(*popover))
        if (text->get_label().raw() == label && text->get_mapped() && !sliding(*text))
            return text->get_parent();
    return nullptr;
}

// The menus live in the header bar, not in a row of their own.
TEST_F(WindowKeys, TheMenusAreAPrimaryMenuInTheHeaderBar) {
    EXPECT_FALSE(frame->get_application()->get_menubar());
    EXPECT_FALSE(frame->get_show_menubar());
    auto* button = mainMenuButton(*frame);
    ASSERT_NE(button, nullptr);
    EXPECT_NE(gtk_widget_get_ancestor(GTK_WIDGET(button->gobj()), GTK_TYPE_HEADER_BAR), nullptr);
    EXPECT_EQ(button->get_tooltip_text().raw().rfind("Main Menu", 0), 0u);
    EXPECT_NE(button->get_tooltip_text().raw().find("Shift+Ctrl+F10"), std::string::npos);
    EXPECT_EQ(test::descendants<Gtk::PopoverMenuBar>(*frame).size(), 0u);
}

TEST_F(WindowKeys, AMenuCommandGivesTheKeyboardBackToTheTerminal) {
    auto* button = mainMenuButton(*frame);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(test::clickWidget(*button, 5, 5));
    Gtk::Widget* item = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (item = menuItem(*button, "View")) != nullptr; }));
    // While the menu is open its button keeps no tooltip over it.
    EXPECT_FALSE(button->get_has_tooltip());
    ASSERT_TRUE(test::clickWidget(*item, 5, 5));
    ASSERT_TRUE(waitUntil([&] { return (item = menuItem(*button, "Toggle Sidebar")) != nullptr; }));
    // The item shows its key, as the menu bar did.
    bool showsKey = false;
    for (auto* text : test::descendants<Gtk::Label>(*item->get_parent()))
        showsKey = showsKey || text->get_label().raw() == "Shift+Ctrl+Super+S" ||
                   text->get_label().raw() == "Shift+Ctrl+Super+s";
    EXPECT_TRUE(showsKey);
    ASSERT_TRUE(test::clickWidget(*item, 5, 5));
    ASSERT_TRUE(waitUntil([&] {
        return controller->uiState().sidebarVisibility() == SidebarVisibility::detailOnly;
    }));
    EXPECT_TRUE(waitUntil([&] { return !mainMenuOpen(*frame); }));
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &this->view->widget(); }));
    EXPECT_TRUE(button->get_has_tooltip());
    frame->activate_action("win.toggle-sidebar");
}

// F10 stays with the terminal; the menu opens with the program's own Shift+Ctrl on it, with
// the keyboard in it, and its commands keep their keys.
TEST_F(WindowKeys, ShiftControlF10OpensTheMainMenuAndItsKeysStillWork) {
    showKeys();
    test::pressKeys("F10");
    EXPECT_FALSE(mainMenuOpen(*frame));
    test::pressKeys("ctrl+shift+F10");
    ASSERT_TRUE(waitUntil([&] { return mainMenuOpen(*frame); }));
    auto* popover = mainMenuButton(*frame)->get_popover();
    ASSERT_TRUE(waitUntil([&] {
        auto* focus = frame->get_focus();
        return focus && focus->is_ancestor(*popover);
    }));
    test::pressKeys("Escape");
    EXPECT_TRUE(waitUntil([&] { return !mainMenuOpen(*frame); }));
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));

    // The commands answer their keys with the menu closed.
    auto& state = controller->uiState();
    test::pressKeys("ctrl+shift+i");
    ASSERT_TRUE(waitUntil([&] { return state.showFileInfo(); }));
    test::pressKeys("ctrl+shift+i");
    ASSERT_TRUE(waitUntil([&] { return !state.showFileInfo(); }));
    test::pressKeys("alt+shift+ctrl+a");
    ASSERT_TRUE(waitUntil([&] { return state.showAssistant(); }));
    test::pressKeys("alt+shift+ctrl+a");
    ASSERT_TRUE(waitUntil([&] { return !state.showAssistant(); }));
    const int tabs = frame->tabCount();
    test::pressKeys("ctrl+shift+t");
    ASSERT_TRUE(waitUntil([&] { return frame->tabCount() == tabs + 1; }));
    test::pressKeys("ctrl+shift+w");
    ASSERT_TRUE(waitUntil([&] { return frame->tabCount() == tabs; }));
    view->widget().grab_focus();
    view->typeText("END");
    // Only F10 reached the shell.
    EXPECT_TRUE(screenShows("READY\n^[[21~END\n"));
}

TEST_F(WindowKeys, EscapeInTheFilterGivesTheKeyboardBackToTheTerminal) {
    ASSERT_TRUE(waitUntil([&] { return frame->sidebar().filterField().get_mapped(); }));
    test::pressKeys("ctrl+shift+f");
    ASSERT_TRUE(waitUntil([&] { return frame->get_focus() != &view->widget(); }));
    test::pressKeys("x");
    EXPECT_EQ(frame->sidebar().filterField().get_text(), "x");
    test::pressKeys("Escape");
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));
}

Gtk::Window* sheetOver(Gtk::Window& frame) {
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_transient_for() == &frame && window->get_visible()) return window;
    return nullptr;
}

TEST_F(WindowKeys, AClosedSheetGivesTheKeyboardBackToTheTerminal) {
    frame->activate_action("win.new-snippet");
    Gtk::Window* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = sheetOver(*frame)) != nullptr; }));
    EXPECT_EQ(sheet->get_title(), "New Snippet");
    ASSERT_TRUE(test::focusWindow(*sheet));
    test::pressKeys("Escape");
    // The sheet is freed once hidden.
    ASSERT_TRUE(waitUntil([&] { return sheetOver(*frame) == nullptr; }));
    ASSERT_TRUE(test::focusWindow(*frame));
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));
}

TEST_F(WindowKeys, TheTerminalHasAnOverlayScrollbarAndTheDesktopFont) {
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(view->widget().get_parent());
    ASSERT_NE(scroller, nullptr);
    EXPECT_TRUE(scroller->get_overlay_scrolling());
    EXPECT_EQ(scroller->property_vscrollbar_policy().get_value(), Gtk::PolicyType::AUTOMATIC);

    auto settings = Gio::Settings::create("org.gnome.desktop.interface");
    const auto previous = settings->get_string("monospace-font-name");
    settings->set_string("monospace-font-name", "DejaVu Sans Mono 15");
    EXPECT_TRUE(waitUntil([&] {
        const auto* font = vte_terminal_get_font(view->terminal());
        return pango_font_description_get_size(font) == 15 * PANGO_SCALE &&
               g_str_equal(pango_font_description_get_family(font), "DejaVu Sans Mono");
    }));
    settings->set_string("monospace-font-name", previous);
}

TEST_F(WindowKeys, TheRightClickMenuHasTheEditCommands) {
    // VTE drops a selection whose text changes, so the shell falls quiet first: the wait is for
    // the command's output, which its echoed line cannot match, and cat holds back the prompt.
    view->typeText("echo marker-$((6 * 7)); cat\n");
    ASSERT_TRUE(
        waitUntil([&] { return view->screenText().find("marker-42\n") != std::string::npos; }));
    ASSERT_TRUE(test::clickWidget(view->widget(), 40, 40, 3));
    auto& menu = controller->rootView().terminalContainer().contextMenu().popover();
    ASSERT_TRUE(waitUntil([&] { return menu.get_visible(); }));
    auto model = menu.get_menu_model();
    ASSERT_EQ(model->get_n_items(), 3);
    const std::pair<const char*, const char*> expected[] = {
        {"Copy", "win.copy"}, {"Paste", "win.paste"}, {"Select All", "win.select-all"}};
    for (int i = 0; i < 3; ++i) {
        auto label =
            model->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VariantType("s"));
        auto action =
            model->get_item_attribute(i, Gio::MenuModel::Attribute::ACTION, Glib::VariantType("s"));
        EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get(),
                  expected[i].first);
        EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get(),
                  expected[i].second);
    }
    // Its commands act on the terminal although the menu has the focus.
    menu.activate_action("win.select-all");
    EXPECT_TRUE(waitUntil([&] { return vte_terminal_get_has_selection(view->terminal()); }));
    test::pressKeys("Escape");
    EXPECT_TRUE(waitUntil([&] { return !menu.get_visible(); }));
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));
}

// The first line's row of the list takes the focus.
void focusFirstLine(Gtk::ListView& list) {
    if (auto* row = list.get_first_child()) row->grab_focus();
}

TEST_F(WindowKeys, TheSidebarKeepsItsWidthWithinItsLimits) {
    auto& sidebar = frame->sidebar();
    ASSERT_TRUE(waitUntil([&] { return sidebar.get_width() > 0; }));
    EXPECT_EQ(sidebar.get_width(), 230);
    // Extra width goes to the terminal.
    EXPECT_FALSE(dynamic_cast<Gtk::Paned*>(sidebar.get_parent())->get_resize_start_child());

    // The divider follows the pointer, up to 340 and down to 190.
    ASSERT_TRUE(test::dragWidget(sidebar, sidebar.get_width() + 0.5, 300, 60));
    // The pointer moves the divider once past GTK's drag threshold.
    EXPECT_TRUE(waitUntil([&] { return sidebar.get_width() > 270 && sidebar.get_width() <= 290; }))
        << sidebar.get_width();
    ASSERT_TRUE(test::dragWidget(sidebar, sidebar.get_width() + 0.5, 300, 200));
    EXPECT_TRUE(waitUntil([&] { return sidebar.get_width() == 340; })) << sidebar.get_width();
    ASSERT_TRUE(test::dragWidget(sidebar, sidebar.get_width() + 0.5, 300, -300));
    EXPECT_TRUE(waitUntil([&] { return sidebar.get_width() == 190; })) << sidebar.get_width();
}

Gtk::Widget* lastOfType(Gtk::Widget& root, const char* type) {
    Gtk::Widget* found = g_str_equal(G_OBJECT_TYPE_NAME(root.gobj()), type) ? &root : nullptr;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* last = lastOfType(*child, type)) found = last;
    return found;
}

// Under X11 without a window manager the desktop is the root window, whose drops GDK leaves
// unfinished.
TEST_F(WindowKeys, ATabDroppedOnTheDesktopLandsInANewWindow) {
    auto& manager = test::sharedDelegate().windowManager();
    auto& second = manager.openTab(nullptr);
    auto shell = std::optional<int>();
    ASSERT_TRUE(waitUntil(
        [&] { return (shell = second.session().terminalView().childProcessID()).has_value(); }));
    Gtk::Widget* tab = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        tab = lastOfType(*frame, "AdwTab");
        return tab && tab->get_mapped() && tab->get_width() > 0;
    }));
    // The tab bar slides in with the second tab; the drag starts where it comes to rest.
    float lastY = -1;
    ASSERT_TRUE(waitUntil([&] {
        graphene_point_t origin{0, 0};
        graphene_point_t at{};
        const bool placed =
            gtk_widget_compute_point(tab->gobj(), GTK_WIDGET(frame->gobj()), &origin, &at);
        const bool resting = placed && at.y == lastY;
        lastY = at.y;
        // Still where the last frame left it: the slide is over.
        test::waitForFrames(*frame, 2);
        return resting;
    }));
    // The screen is wider than the window.
    ASSERT_TRUE(
        test::dragWidgetToScreen(*tab, tab->get_width() / 2.0, tab->get_height() / 2.0, 1500, 900));
    TerminalFrameWindow* landed = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        landed = dynamic_cast<TerminalFrameWindow*>(second.rootView().get_root());
        return landed && landed != frame && landed->get_visible();
    }));
    EXPECT_EQ(frame->tabCount(), 1);
    EXPECT_EQ(landed->selectedController(), &second);
    EXPECT_TRUE(test::processRunning(*shell));
    landed->closeAllTabs();
    landed->close();
}

// The host sheet: libadwaita rows, the refused field in the error style, Return confirming.
TEST_F(WindowKeys, TheHostSheetMarksTheRefusedFieldAndConfirmsOnReturn) {
    frame->activate_action("win.new-host");
    Gtk::Window* window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (window = sheetOver(*frame)) != nullptr; }));
    auto* sheet = dynamic_cast<HostEditorView*>(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->get_title(), "New Host");
    EXPECT_TRUE(ADW_IS_ENTRY_ROW(sheet->hostField().widget().gobj()));
    sheet->nameField().set_text("keys-host");
    sheet->hostField().set_text("db1;reboot");
    EXPECT_TRUE(sheet->hostField().widget().has_css_class("error"));
    EXPECT_FALSE(sheet->userField().widget().has_css_class("error"));
    sheet->hostField().set_text("db1.example");
    EXPECT_FALSE(sheet->hostField().widget().has_css_class("error"));

    ASSERT_TRUE(test::focusWindow(*sheet));
    gtk_widget_grab_focus(sheet->hostField().gobj());
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return sheetOver(*frame) == nullptr; }));
    auto& context = test::sharedContext().store().mainContext();
    std::shared_ptr<SSHHost> saved;
    for (const auto& host : context.fetchAll<SSHHost>())
        if (host->name() == "keys-host") saved = host;
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->hostname(), "db1.example");
    context.remove(saved);
}

// Cut has nothing to cut in a terminal.
TEST_F(WindowKeys, CutIsInsensitiveWhileTheTerminalHasTheKeyboard) {
    auto cut = std::dynamic_pointer_cast<Gio::SimpleAction>(frame->lookup_action("cut"));
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !cut->get_enabled(); }));
    ASSERT_TRUE(waitUntil([&] { return frame->sidebar().filterField().get_mapped(); }));
    test::pressKeys("ctrl+shift+f");
    EXPECT_TRUE(waitUntil([&] { return cut->get_enabled(); }));
    test::pressKeys("Escape");
    EXPECT_TRUE(waitUntil([&] { return !cut->get_enabled(); }));
}

TEST_F(WindowKeys, TheSnippetListWorksFromTheKeyboard) {
    auto& context = test::sharedContext().store().mainContext();
    // Titles that sort before any other test's, so they are the list's first lines.
    auto first = std::make_shared<Snippet>("0 kbd 1", "echo first-snippet", "");
    auto second = std::make_shared<Snippet>("0 kbd 2", "echo second-snippet", "");
    context.insert(first);
    context.insert(second);
    auto& sidebar = frame->sidebar();
    test::pressKeys("ctrl+shift+2");
    ASSERT_TRUE(
        waitUntil([&] { return controller->uiState().sidebarTab() == SidebarTab::snippets; }));
    ASSERT_TRUE(waitUntil([&] { return sidebar.model().items()->get_n_items() >= 2; }));

    // The rows take the focus; the arrows move and Return types the snippet.
    focusFirstLine(sidebar.listView());
    ASSERT_TRUE(waitUntil(
        [&] { return frame->get_focus() && frame->get_focus()->is_ancestor(sidebar.listView()); }));
    test::pressKeys("Down");
    test::pressKeys("Return");
    EXPECT_TRUE(waitUntil([&] {
        return view->screenText().find("echo second-snippet") != std::string::npos;
    })) << view->screenText();
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));

    // The Menu key and Shift+F10 open the row's menu.
    for (const char* key : {"Menu", "shift+F10"}) {
        focusFirstLine(sidebar.listView());
        ASSERT_TRUE(waitUntil([&] {
            return frame->get_focus() && frame->get_focus()->is_ancestor(sidebar.listView());
        }));
        test::pressKeys(key);
        EXPECT_TRUE(waitUntil([&] { return hasOpenMenu(sidebar); })) << key;
        test::pressKeys("Escape");
        EXPECT_TRUE(waitUntil([&] { return !hasOpenMenu(sidebar); })) << key;
    }
    context.remove(first);
    context.remove(second);
}

// A toast never covers the line being typed on: it shows at the bottom while that line is in
// the upper half of the terminal, and moves to the top when the lines reach the lower half.
TEST_F(WindowKeys, DeletionToastsLeaveTheTypedLineInSight) {
    auto& context = test::sharedContext().store().mainContext();
    auto& sidebar = frame->sidebar();
    auto* area = ToastArea::of(sidebar);
    ASSERT_NE(area, nullptr);
    // Where a toast's button stands, as a share of the window's height; looked up each time, as
    // a toast and its button go when its time is up.
    auto buttonHeight = [&](const std::string& label) -> std::optional<double> {
        for (auto* button : test::descendants<Gtk::Button>(*frame)) {
            if (button->get_label().raw() != label || !button->get_mapped()) continue;
            double x = 0;
            double y = -1;
            button->translate_coordinates(*frame, 0, 0, x, y);
            return y / frame->get_height();
        }
        return std::nullopt;
    };
    view->typeText("clear\n");
    ASSERT_TRUE(waitUntil([&] { return !view->cursorInLowerHalf(); }));

    // A toast that stays while output moves the line: a deletion toast's seven seconds can run
    // out on a loaded machine before the output is in.
    AdwToast* lasting = adw_toast_new("lasting");
    adw_toast_set_button_label(lasting, "_Lasting");
    adw_toast_set_timeout(lasting, 0);
    area->add(lasting);
    ASSERT_TRUE(waitUntil([&] { return buttonHeight("_Lasting").has_value(); }));
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_GT(buttonHeight("_Lasting").value_or(-1), 0.5) << "below a line at the top";
    view->typeText("seq 1 200\n");
    ASSERT_TRUE(waitUntil([&] { return view->screenText().find("200\n") != std::string::npos; }));
    ASSERT_TRUE(waitUntil([&] { return view->cursorInLowerHalf(); }));
    EXPECT_TRUE(waitUntil([&] { return buttonHeight("_Lasting").value_or(1) < 0.5; }))
        << "moved above the line the output pushed down";
    adw_toast_dismiss(lasting);
    g_object_unref(lasting);
    ASSERT_TRUE(waitUntil([&] { return !buttonHeight("_Lasting"); }));

    // A deletion's toast comes where the line is not. It stays until dismissed: its usual
    // seconds can run out on a loaded machine before its place is looked at.
    sidebar.deletionToasts().setUndoSeconds(0);
    auto host =
        std::make_shared<SSHHost>("0 toast host", "127.0.0.1", std::nullopt, 9, "", nullptr);
    context.insert(host);
    ASSERT_TRUE(waitUntil([&] { return !sidebar.model().hostContextMenu(host).empty(); }));
    sidebar.model().hostContextMenu(host)[4].run();
    EXPECT_TRUE(waitUntil([&] { return buttonHeight("_Undo").value_or(1) < 0.5; }))
        << (buttonHeight("_Undo") ? "below the line" : "no toast");
    if (auto* toast = sidebar.deletionToasts().toast()) adw_toast_dismiss(toast);
    EXPECT_TRUE(waitUntil([&] { return sidebar.deletionToasts().toast() == nullptr; }));
}

// The Undo button goes with its toast: the keyboard goes back to the terminal, not to a host
// row that Return would connect.
TEST_F(WindowKeys, UndoOnADeletionToastGivesTheKeyboardBackToTheTerminal) {
    auto& context = test::sharedContext().store().mainContext();
    auto host =
        std::make_shared<SSHHost>("0 kbd undo host", "127.0.0.1", std::nullopt, 9, "", nullptr);
    context.insert(host);
    showKeys();
    // As after the row's menu: the keyboard is in the list when the row goes.
    auto& sidebar = frame->sidebar();
    frame->activate_action("win.select-hosts");
    ASSERT_TRUE(waitUntil([&] { return sidebar.model().items()->get_n_items() >= 1; }));
    focusFirstLine(sidebar.listView());
    ASSERT_TRUE(waitUntil(
        [&] { return frame->get_focus() && frame->get_focus()->is_ancestor(sidebar.listView()); }));
    // The toast stays until Undo: a loaded machine can take its usual seconds to reach it.
    sidebar.deletionToasts().setUndoSeconds(0);
    sidebar.model().hostContextMenu(host)[4].run();
    ASSERT_NE(sidebar.deletionToasts().toast(), nullptr);
    Gtk::Button* undo = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* button : test::descendants<Gtk::Button>(*frame))
            if (button->get_label() == "_Undo" && button->get_mapped()) undo = button;
        return undo != nullptr;
    }));
    const int tabs = frame->tabCount();
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_TRUE(test::clickWidget(*undo, undo->get_width() / 2.0, undo->get_height() / 2.0));
    ASSERT_TRUE(waitUntil([&] { return sidebar.deletionToasts().toast() == nullptr; }));
    bool restored = false;
    for (const auto& saved : context.fetchAll<SSHHost>())
        restored = restored || saved->name() == host->name();
    EXPECT_TRUE(restored);
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));
    test::typeText("hi\r");
    EXPECT_TRUE(screenShows("READY\nhi\n"));
    EXPECT_EQ(frame->tabCount(), tabs);
    test::parkPointer();
    context.remove(host);
}

bool focusIsIn(Gtk::Window& window, Gtk::Widget& area) {
    auto* focus = window.get_focus();
    return focus && focus->is_ancestor(area);
}

Gtk::Widget& terminalOf(TerminalWindowController& tab) {
    return dynamic_cast<QuorvelTerminalView&>(tab.session().terminalView()).widget();
}

// However a tab opens, its terminal takes the keyboard, not the file browser that opens beside
// it; so does the tab shown when the selected one closes.
TEST_F(WindowKeys, NewTabsAndTheTabShownAfterACloseTypeIntoTheirTerminal) {
    auto& context = test::sharedContext().store().mainContext();
    // Nothing listens there: the tab's ssh ends at once, and the tab stays.
    auto host =
        std::make_shared<SSHHost>("0 kbd tab host", "127.0.0.1", std::nullopt, 9, "", nullptr);
    context.insert(host);
    auto hasKeyboard = [&](TerminalWindowController& tab) {
        return waitUntil([&] { return frame->get_focus() == &terminalOf(tab); });
    };

    test::pressKeys("ctrl+shift+t");
    ASSERT_TRUE(waitUntil([&] { return frame->tabCount() == 2; }));
    auto* fresh = frame->selectedController();
    EXPECT_TRUE(fresh->uiState().showFileBrowser());
    EXPECT_TRUE(hasKeyboard(*fresh)) << "Shift+Ctrl+T";
    ASSERT_TRUE(
        waitUntil([&] { return fresh->session().terminalView().childProcessID().has_value(); }));
    EXPECT_TRUE(hasKeyboard(*fresh)) << "once its shell runs";

    // Return on the host's line in the sidebar.
    auto& sidebar = frame->sidebar();
    sidebar.filterField().set_text("0 kbd tab host");
    test::pressKeys("ctrl+shift+f");
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(*frame, sidebar.filterField()); }));
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return frame->tabCount() == 3; }));
    auto* hostTab = frame->selectedController();
    EXPECT_TRUE(hostTab->session().kind().isSSH());
    EXPECT_TRUE(hasKeyboard(*hostTab)) << "a host opened from the sidebar";

    // Closing it shows the tab it was opened after; an ssh tab whose ssh still runs asks.
    test::pressKeys("ctrl+shift+w");
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return frame->tabCount() == 2 || (question = test::findAlert("Close Tab?")); }));
    if (question) test::answerAlert(question, "close");
    ASSERT_TRUE(waitUntil([&] { return frame->tabCount() == 2; }));
    ASSERT_EQ(frame->selectedController(), fresh);
    EXPECT_TRUE(hasKeyboard(*fresh)) << "after a close";
    // A window manager gives the frame back its focus when the question goes; Xvfb has none,
    // and the application would take an earlier test's window for the key frame.
    ASSERT_TRUE(test::focusWindow(*frame));

    // The tab shown after a close takes the keyboard in its terminal, wherever it was before.
    auto* browser = fresh->rootView().fileBrowserView();
    ASSERT_NE(browser, nullptr);
    browser->focusTable();
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(*frame, *browser); }));
    test::pressKeys("ctrl+shift+t");
    ASSERT_TRUE(waitUntil([&] { return frame->tabCount() == 3; }));
    EXPECT_TRUE(hasKeyboard(*frame->selectedController())) << "a new tab beside the browser";
    test::pressKeys("ctrl+shift+w");
    ASSERT_TRUE(waitUntil([&] { return frame->tabCount() == 2; }));
    ASSERT_EQ(frame->selectedController(), fresh);
    EXPECT_TRUE(hasKeyboard(*fresh)) << "after a close, from the browser it had";
    context.remove(host);
}

// A frame of its own: the keyboard is in its new tab's terminal before it shows.
TEST_F(WindowKeys, ANewWindowTypesIntoItsTerminal) {
    auto& manager = test::sharedDelegate().windowManager();
    auto& tab = manager.openWindow(nullptr);
    auto* other = test::frameOf(tab);
    ASSERT_NE(other, frame);
    EXPECT_TRUE(waitUntil([&] { return other->get_focus() == &terminalOf(tab); }));
    other->closeAllTabs();
    other->close();
}

// Shift+Ctrl+1/2 and Down from the filter put the keyboard in the list, where the focused
// line shows the focus ring; Return opens a host.
TEST_F(WindowKeys, TheHostAndSnippetListsTakeTheKeyboardAndShowWhereItIs) {
    auto& context = test::sharedContext().store().mainContext();
    auto host =
        std::make_shared<SSHHost>("0 kbd ring host", "127.0.0.1", std::nullopt, 9, "", nullptr);
    auto snippet = std::make_shared<Snippet>("0 kbd ring", "echo ring", "");
    context.insert(host);
    context.insert(snippet);
    auto& sidebar = frame->sidebar();
    auto& state = controller->uiState();

    for (const auto& [key, tab] : {std::pair{"ctrl+shift+2", SidebarTab::snippets},
                                   std::pair{"ctrl+shift+1", SidebarTab::hosts}}) {
        view->widget().grab_focus();
        // The ring is drawn while the keyboard is in use, and goes with the pointer's click. The
        // toolkit also hides it a few seconds after the last key, which a loaded machine can
        // outlast before the test looks: the key's showing it is heard as it happens.
        frame->set_focus_visible(false);
        bool ringShown = false;
        auto heard = frame->property_focus_visible().signal_changed().connect(
            [&] { ringShown = ringShown || frame->get_focus_visible(); });
        test::pressKeys(key);
        ASSERT_TRUE(waitUntil([&, tab = tab] { return state.sidebarTab() == tab; })) << key;
        ASSERT_TRUE(waitUntil([&] { return focusIsIn(*frame, sidebar.listView()); })) << key;
        auto* line = frame->get_focus();
        EXPECT_TRUE(ringShown) << key;
        heard.disconnect();
        ASSERT_TRUE(waitUntil([&] { return line->get_width() > 0; }));
        EXPECT_TRUE(test::drawsFocusRing(*line)) << key;
    }

    // A hidden sidebar shows, and its list takes the keyboard once it is laid out.
    view->widget().grab_focus();
    frame->activate_action("win.toggle-sidebar");
    ASSERT_TRUE(waitUntil([&] { return !sidebar.get_mapped(); }));
    test::pressKeys("ctrl+shift+1");
    EXPECT_TRUE(waitUntil([&] { return focusIsIn(*frame, sidebar.listView()); }));

    // Down from the filter enters the list on the first match.
    sidebar.filterField().set_text("0 kbd ring host");
    test::pressKeys("ctrl+shift+f");
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(*frame, sidebar.filterField()); }));
    test::pressKeys("Down");
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(*frame, sidebar.listView()); }));
    test::pressKeys("Return");
    ASSERT_TRUE(waitUntil([&] { return frame->tabCount() == 2; }));
    EXPECT_EQ(frame->selectedController()->session().kind().host(), host);
    EXPECT_TRUE(
        waitUntil([&] { return frame->get_focus() == &terminalOf(*frame->selectedController()); }));
    context.remove(host);
    context.remove(snippet);
}

bool inHeaderBar(Gtk::Widget* widget) {
    return widget && gtk_widget_get_ancestor(widget->gobj(), GTK_TYPE_HEADER_BAR) != nullptr;
}

// F6 and Shift+F6 go round the window's parts, the header bar among them, where Tab then goes
// from button to button; the keyboard shows where it is, and comes back into a part where it
// last was there.
TEST_F(WindowKeys, F6GoesRoundTheWindowsParts) {
    showKeys();
    auto& sidebar = frame->sidebar();
    auto& root = controller->rootView();
    ASSERT_TRUE(waitUntil([&] { return sidebar.get_mapped() && root.fileBrowserView(); }));
    auto& browser = *root.fileBrowserView();
    auto& terminal = view->widget();

    test::pressKeys("F6");
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(*frame, browser); }));
    test::pressKeys("F6");
    ASSERT_TRUE(waitUntil([&] { return inHeaderBar(frame->get_focus()); }));
    ASSERT_TRUE(test::waitForLayout());
    auto* button = frame->get_focus();
    EXPECT_TRUE(inHeaderBar(button)) << "the keyboard stays in the header bar";
    EXPECT_TRUE(frame->get_focus_visible());
    EXPECT_TRUE(test::drawsFocusRing(*button));
    test::pressKeys("Tab");
    ASSERT_TRUE(waitUntil([&] { return frame->get_focus() != button; }));
    EXPECT_TRUE(inHeaderBar(frame->get_focus()));
    test::pressKeys("F6");
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(*frame, sidebar); }));
    test::pressKeys("F6");
    ASSERT_TRUE(waitUntil([&] { return frame->get_focus() == &terminal; }));

    // Backwards, and back into the browser's search field where the keyboard was.
    test::pressKeys("shift+F6");
    ASSERT_TRUE(waitUntil([&] { return focusIsIn(*frame, sidebar); }));
    auto entries = test::descendants<Gtk::Entry>(browser);
    ASSERT_FALSE(entries.empty());
    entries.front()->grab_focus();
    test::pressKeys("F6");
    ASSERT_TRUE(waitUntil([&] { return inHeaderBar(frame->get_focus()); }));
    test::pressKeys("shift+F6");
    EXPECT_TRUE(waitUntil([&] { return focusIsIn(*frame, *entries.front()); }));
    // None of it reached the shell.
    terminal.grab_focus();
    view->typeText("END");
    EXPECT_TRUE(screenShows("READY\nEND\n"));
}

// Tab leaves the file list for the window's next part instead of going round the browser;
// Shift+Tab goes back to its search field.
TEST_F(WindowKeys, TabLeavesTheFileList) {
    auto& root = controller->rootView();
    ASSERT_TRUE(waitUntil([&] { return root.fileBrowserView() != nullptr; }));
    auto& browser = *root.fileBrowserView();
    auto entries = test::descendants<Gtk::Entry>(browser);
    ASSERT_FALSE(entries.empty());
    for (const auto& [key, arrived] :
         {std::pair<const char*, std::function<bool()>>{
              "Tab", [&] { return inHeaderBar(frame->get_focus()); }},
          {"shift+Tab", [&] { return focusIsIn(*frame, *entries.front()); }}}) {
        browser.focusTable();
        ASSERT_TRUE(waitUntil([&] { return focusIsIn(*frame, browser); })) << key;
        test::pressKeys(key);
        EXPECT_TRUE(waitUntil(arrived)) << key;
    }
}

// Host Info has a key and a menu item: it opens with the keyboard in reach, Escape closes it
// and gives the keyboard back to the terminal, and the key never reaches the shell.
TEST_F(WindowKeys, HostInfoOpensFromTheKeyboard) {
    showKeys();
    auto* popover = [&]() -> HostInfoPopover* {
        auto popovers = test::descendants<HostInfoPopover>(*frame);
        return popovers.empty() ? nullptr : popovers.front();
    }();
    ASSERT_NE(popover, nullptr);
    auto* button = dynamic_cast<Gtk::MenuButton*>(popover->get_parent());
    ASSERT_NE(button, nullptr);
    EXPECT_NE(button->get_tooltip_text().raw().find("(Shift+Ctrl+H)"), std::string::npos);
    EXPECT_EQ(MainMenu::acceleratorLabel("win.host-info"), "Shift+Ctrl+H");

    test::pressKeys("ctrl+shift+h");
    ASSERT_TRUE(waitUntil([&] { return popover->get_mapped() && popover->panel(); }));
    test::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return !popover->get_visible(); }));
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));

    // The View menu's item opens it too.
    auto* menu = mainMenuButton(*frame);
    ASSERT_NE(menu, nullptr);
    test::pressKeys("ctrl+shift+F10");
    Gtk::Widget* item = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (item = menuItem(*menu, "View")) != nullptr; }));
    ASSERT_TRUE(test::clickWidget(*item, 5, 5));
    ASSERT_TRUE(waitUntil([&] { return (item = menuItem(*menu, "Host Info")) != nullptr; }));
    ASSERT_TRUE(test::clickWidget(*item, 5, 5));
    ASSERT_TRUE(waitUntil([&] { return popover->get_mapped() && popover->panel(); }));
    test::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return !popover->get_visible(); }));
    EXPECT_TRUE(waitUntil([&] { return frame->get_focus() == &view->widget(); }));
    view->typeText("END");
    EXPECT_TRUE(screenShows("READY\nEND\n"));
    test::parkPointer();
}

TEST_F(WindowKeys, EditHostOpensWithTheKeyboardInName) {
    auto& context = test::sharedContext().store().mainContext();
    auto host =
        std::make_shared<SSHHost>("0 kbd edit host", "db1.example", std::nullopt, 22, "", nullptr);
    context.insert(host);
    controller->uiState().setEditingHost(host);
    Gtk::Window* window = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (window = sheetOver(*frame)) != nullptr; }));
    auto* sheet = dynamic_cast<HostEditorView*>(window);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(test::focusWindow(*sheet));
    EXPECT_EQ(GTK_WIDGET(sheet->get_focus()->gobj()), sheet->nameField().gobj());
    test::pressKeys("Escape");
    ASSERT_TRUE(waitUntil([&] { return sheetOver(*frame) == nullptr; }));
    context.remove(host);
}

}  // namespace
}  // namespace quorvel
