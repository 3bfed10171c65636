#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/columnviewcolumn.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/spinner.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FilesFixture.h"
#include "core/files/BrowserTerminalCd.h"
#include "core/files/FileBrowserWidth.h"
#include "core/tab/Tab.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "support/ManualTimers.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/TestContext.h"
#include "support/ui/AccessibleLabel.h"
#include "support/ui/KeyEvents.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "support/ui/WidgetTree.h"
#include "ui/app/AppDelegate.h"
#include "ui/app/TerminalFrameWindow.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/files/FileBrowserPanes.h"
#include "ui/files/FileInfoPanel.h"
#include "ui/files/FilePreviewWindow.h"
#include "ui/files/PaneDivider.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::waitUntil;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class FileBrowserPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        controller_ = &windows_.openTab(nullptr);
        ASSERT_TRUE(waitUntil([&] { return test::screenHolds(*controller_, "ready> "); }))
            << controller_->session().terminalView().screenText();
        ASSERT_NE(controller_->rootView().fileBrowserView(), nullptr);
    }

    // The shell changes into folder as the user would; the browser follows it.
    void cdInTerminal(const fs::path& folder) {
        controller_->session().terminalView().typeText("cd '" + folder.string() + "'\r");
        ASSERT_TRUE(waitUntil([&] { return model().path() == fs::canonical(folder).string(); }))
            << model().path().value_or("(none)");
        ASSERT_TRUE(waitUntil([&] { return !model().isLoading(); }));
    }

    FileBrowserModel& model() { return test::browserOf(*controller_).model(); }
    FileListView& table() { return test::browserOf(*controller_).table(); }

    test::TempDir dir_;
    // For a tab whose timers the test runs; it outlives the windows.
    test::ManualTimers timers_;
    WindowManager windows_{test::sharedContext(), test::sharedDelegate().application(),
                           test::plainBash()};
    TerminalWindowController* controller_ = nullptr;
};

// Where the program cannot tell that the shell's line is empty (this bash marks no prompts),
// opening a folder types nothing and says so, and editing a file leaves its command after
// what the user left on the line: nothing runs what the user typed.
TEST_F(FileBrowserPanel, TypedCommandsNeverRunWhatTheUserTyped) {
    fs::create_directories(dir_ / "work" / "sub");
    std::ofstream(dir_ / "work" / "note.txt") << "x";
    cdInTerminal(dir_ / "work");
    auto& terminal = controller_->session().terminalView();
    terminal.typeText("echo PARTIAL");
    ASSERT_TRUE(waitUntil([&] { return test::screenHolds(*controller_, "echo PARTIAL"); }));

    model().editInTerminal(table().rows()[test::rowNamed(table(), "note.txt")]);
    model().open(table().rows()[test::rowNamed(table(), "sub")]);
    const auto sub = fs::canonical(dir_ / "work" / "sub").string();
    ASSERT_TRUE(waitUntil([&] { return model().path() == sub; }));
    EXPECT_EQ(model().statusMessage(),
              BrowserTerminalCd::statusText(BrowserTerminalCd::Outcome::promptUnknown));
    ASSERT_TRUE(waitUntil([&] { return test::screenHolds(*controller_, "echo PARTIALnano"); }))
        << terminal.screenText();
    EXPECT_FALSE(test::screenHolds(
        *controller_, *BrowserTerminalCd::command(sub, TypedPathQuoting::Reader::ansiC)))
        << terminal.screenText();

    // The user clears the line and runs a command of their own: whatever had run before it
    // would have printed first.
    terminal.typeText(
        "\x15"
        "echo 'own''-command'\r");
    ASSERT_TRUE(waitUntil([&] { return test::screenHolds(*controller_, "own-command"); }));
    const auto screen = terminal.screenText();
    EXPECT_EQ(screen.find("\nPARTIAL"), std::string::npos) << screen;
}

// Name takes the room Size and Date leave, and a long name is cut at its end; Size and Date
// are never cut. A single entry is "1 item".
TEST_F(FileBrowserPanel, NamesGetTheFreeWidthAndAreCutAtTheirEnd) {
    fs::create_directories(dir_ / "one");
    std::ofstream(dir_ / "one" / "only.txt") << "x";
    cdInTerminal(dir_ / "one");
    ASSERT_TRUE(waitUntil([&] { return test::browserOf(*controller_).statusText() == "1 item"; }))
        << test::browserOf(*controller_).statusText();
    const std::string longName = "a-rather-long-name-of-a-log-file-from-last-night.txt";
    fs::create_directories(dir_ / "list" / "Downloads");
    for (const auto& name : {std::string("file-10.txt"), std::string("file-30.txt"), longName})
        std::ofstream(dir_ / "list" / name) << "x";
    cdInTerminal(dir_ / "list");
    auto labelFor = [&](const std::string& text) -> FileCellText* {
        for (auto* cell : test::cellsWithText(table(), text))
            if (cell->get_width() > 0) return cell;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] {
        return labelFor("Downloads") && labelFor("file-10.txt") && labelFor("file-30.txt") &&
               labelFor(longName);
    }));
    ASSERT_TRUE(test::waitForLayout());
    auto* cut = labelFor(longName);
    EXPECT_TRUE(test::cutShort(*cut));
    EXPECT_EQ(cut->ellipsize(), Pango::EllipsizeMode::END);
    EXPECT_FALSE(test::cutShort(*labelFor("file-10.txt")));
    for (auto* cell : test::cellsWithText(table(), std::nullopt)) {
        if (cell->get_width() > 0 && cell->has_css_class("dim-label")) {
            EXPECT_FALSE(test::cutShort(*cell)) << cell->text();
        }
    }
}

// The shell moves on while a listing runs. Whatever order the listings end in, the browser
// ends on the folder reported last, with its name in the title and no spinner turning.
TEST_F(FileBrowserPanel, EndsOnTheFolderReportedLastWhileListingsOverlap) {
    const std::vector<std::string> names{"one", "two", "three"};
    for (const auto& name : names) {
        fs::create_directories(dir_ / name);
        std::ofstream(dir_ / name / ("in-" + name)) << name;
    }
    cdInTerminal(dir_ / "one");
    auto& session = controller_->session();
    auto& browser = test::browserOf(*controller_);
    auto report = [&](const std::string& name) {
        session.terminalDirectoryChanged("file://localhost" + fs::canonical(dir_ / name).string());
    };
    auto spinning = [&] {
        for (auto* spinner : test::descendants<Gtk::Spinner>(browser))
            if (spinner->get_spinning()) return true;
        return false;
    };
    auto expectShown = [&](const std::string& name, const std::string& run) {
        ASSERT_TRUE(waitUntil([&] { return !model().isLoading(); })) << run;
        // A listing that lost would land after the winner's; give it the time to.
        controller_->session().terminalView().typeText("echo 'settled''-" + name + "'\r");
        ASSERT_TRUE(waitUntil([&] { return test::screenHolds(*controller_, "settled-" + name); }));
        ASSERT_TRUE(waitUntil([&] { return !model().isLoading(); })) << run;
        EXPECT_EQ(model().path(), fs::canonical(dir_ / name).string()) << run;
        EXPECT_EQ(browser.titleText(), name) << run;
        EXPECT_GE(test::rowNamed(table(), "in-" + name), 0) << run;
        EXPECT_FALSE(spinning()) << run;
    };

    // Away and straight back to the folder shown.
    report("two");
    report("one");
    expectShown("one", "back to the shown folder");

    // Many reports in a row.
    for (int i = 0; i < 20; ++i) report(names[static_cast<std::size_t>(i) % names.size()]);
    report("two");
    expectShown("two", "many reports");

    // Reports spread over several turns of the main loop, each while a listing runs.
    for (const auto* name : {"three", "one", "three", "two", "three"}) {
        report(name);
        g_main_context_iteration(nullptr, FALSE);
    }
    expectShown("three", "reports across listings");

    // A refresh (an upload's end asks for one) while the next folder is on its way.
    report("one");
    model().refresh(false);
    expectShown("one", "refresh during a listing");
}

TEST_F(FileBrowserPanel, SelectionAndScrollSurviveARefreshThatChangedNothing) {
    for (int index = 0; index < 300; ++index)
        std::ofstream(dir_ / ("file" + std::to_string(index))) << index;
    cdInTerminal(dir_.path());
    ASSERT_EQ(table().rows().size(), 300u);
    const int row = test::rowNamed(table(), "file250");
    table().selectRowsByUser({static_cast<std::size_t>(row)});
    const auto selectedPath = table().rows()[row].id();
    ASSERT_EQ(model().selection(), std::set<std::string>{selectedPath});
    auto adjustment = table().get_vadjustment();
    ASSERT_TRUE(waitUntil([&] { return adjustment->get_upper() > adjustment->get_page_size(); }));
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    const double scrolled = adjustment->get_value();
    ASSERT_GT(scrolled, 0);

    model().refresh(false);
    ASSERT_TRUE(waitUntil([&] { return !model().isLoading(); }));
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(table().selectedPathsInTable(), std::set<std::string>{selectedPath});
    EXPECT_EQ(model().selection(), std::set<std::string>{selectedPath});
    EXPECT_DOUBLE_EQ(adjustment->get_value(), scrolled);

    // A refresh that brings a new file keeps the selection and does not scroll to the top.
    std::ofstream(dir_ / "zz-new") << "new";
    model().refresh(false);
    ASSERT_TRUE(waitUntil([&] { return test::rowNamed(table(), "zz-new") >= 0; }));
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(table().selectedPathsInTable(), std::set<std::string>{selectedPath});
    EXPECT_GT(adjustment->get_value(), 0);
}

TEST_F(FileBrowserPanel, AnotherFolderShowsFromItsTopWhereverTheLastOneWasScrolled) {
    for (const char* folder : {"first", "second"}) {
        fs::create_directories(dir_ / folder);
        for (int index = 0; index < 300; ++index)
            std::ofstream(dir_ / folder / ("file" + std::to_string(index))) << index;
    }
    cdInTerminal(dir_ / "first");
    auto adjustment = table().get_vadjustment();
    ASSERT_TRUE(waitUntil([&] { return adjustment->get_upper() > adjustment->get_page_size(); }));
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    ASSERT_TRUE(test::waitForLayout());
    ASSERT_GT(adjustment->get_value(), 0);

    cdInTerminal(dir_ / "second");
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(adjustment->get_value(), 0);
}

// The window has one panel, lent to the selected tab; a tab out of sight lists and measures
// nothing, and catches up when it is shown again.
TEST_F(FileBrowserPanel, OnePanelPerWindowAndAHiddenTabRestsUntilShown) {
    fs::create_directories(dir_ / "first" / "sub");
    cdInTerminal(dir_ / "first");
    auto firstModel = controller_->tab().fileBrowser();
    auto* panel = controller_->rootView().fileBrowserView();
    auto& frame = dynamic_cast<TerminalFrameWindow&>(*controller_->rootView().get_root());

    auto& second = windows_.openTab(nullptr);
    ASSERT_TRUE(waitUntil([&] { return test::screenHolds(second, "ready> "); }));
    EXPECT_EQ(second.rootView().fileBrowserView(), panel);
    EXPECT_EQ(controller_->rootView().fileBrowserView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->model().started(); }));
    EXPECT_EQ(&panel->model(), second.tab().fileBrowser().get());
    EXPECT_FALSE(firstModel->shown());
    EXPECT_EQ(firstModel->directorySizes().runningCount(), 0u);
    EXPECT_TRUE(firstModel->directorySizes().queue().empty());

    int listings = 0;
    auto counting = firstModel->signal_changed().connect([&](FileBrowserModel::Field field) {
        if (field == FileBrowserModel::Field::isLoading && firstModel->isLoading()) ++listings;
    });
    std::ofstream(dir_ / "first" / "new file") << "x";
    ASSERT_TRUE(waitUntil([&] { return firstModel->changedWhileHidden(); }));
    EXPECT_EQ(listings, 0);

    adw_tab_view_set_selected_page(
        frame.tabView(),
        adw_tab_view_get_page(frame.tabView(), GTK_WIDGET(controller_->rootView().gobj())));
    ASSERT_EQ(controller_->rootView().fileBrowserView(), panel);
    EXPECT_EQ(&panel->model(), firstModel.get());
    EXPECT_TRUE(waitUntil([&] { return test::rowNamed(table(), "new file") >= 0; }));
    EXPECT_EQ(listings, 1);
    EXPECT_TRUE(waitUntil([&] {
        const auto size =
            firstModel->directorySizes().size((fs::canonical(dir_ / "first") / "sub").string());
        return size && size->isMeasured();
    }));
    counting.disconnect();
}

// A folder's sizes wait a moment after it is shown: a tab only passed through, as in a burst of
// new tabs, starts no du, and its sizes are measured once it is back on screen.
TEST_F(FileBrowserPanel, ATabPassedThroughMeasuresNothingUntilShownAgain) {
    fs::create_directories(dir_ / "passed" / "a");
    fs::create_directories(dir_ / "passed" / "b");
    cdInTerminal(dir_ / "passed");
    auto passedModel = controller_->tab().fileBrowser();
    auto& sizes = passedModel->directorySizes();
    EXPECT_EQ(sizes.runningCount(), 0u);
    EXPECT_TRUE(sizes.startHeld());

    auto& next = windows_.openTab(nullptr);
    ASSERT_TRUE(waitUntil([&] { return test::screenHolds(next, "ready> "); }));
    EXPECT_FALSE(passedModel->shown());
    EXPECT_FALSE(sizes.startHeld());
    EXPECT_EQ(sizes.runningCount(), 0u);
    const auto a = (fs::canonical(dir_ / "passed") / "a").string();
    EXPECT_FALSE(sizes.size(a));

    auto& frame = dynamic_cast<TerminalFrameWindow&>(*controller_->rootView().get_root());
    adw_tab_view_set_selected_page(
        frame.tabView(),
        adw_tab_view_get_page(frame.tabView(), GTK_WIDGET(controller_->rootView().gobj())));
    EXPECT_TRUE(waitUntil([&] {
        const auto size = sizes.size(a);
        return size && size->isMeasured();
    }));
}

// The names the table shows on screen, top to bottom.
std::vector<std::string> namesOnScreen(FileListView& table) {
    std::vector<std::pair<double, std::string>> placed;
    for (auto* cell : test::cellsWithText(table, std::nullopt)) {
        double x = 0;
        double y = 0;
        if (!cell->get_mapped() || !cell->translate_coordinates(table, 0, 0, x, y)) continue;
        // Names only: the other columns' cells hold sizes and dates.
        if (y >= 0 && y < table.get_height() && cell->text().starts_with("f"))
            placed.emplace_back(y, cell->text());
    }
    std::ranges::sort(placed);
    std::vector<std::string> names;
    for (auto& [y, name] : placed) names.push_back(name);
    return names;
}

// The old fault: a table scrolled to the end of a big folder kept those rows on screen when
// it went on to a small one, in another tab (under that tab's header and count) or in its
// own; they could not be chosen, and a reload did not take them away.
TEST_F(FileBrowserPanel, OnlyTheShownFoldersRowsAreOnScreen) {
    const auto fileName = [](int index) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d", index);
        return std::string(name);
    };
    fs::create_directories(dir_ / "big");
    fs::create_directories(dir_ / "small");
    for (int index = 0; index < 10000; ++index) std::ofstream(dir_ / "big" / fileName(index));
    std::vector<std::string> small;
    for (int index = 0; index < 12; ++index) {
        small.push_back(fileName(index * 7 + 3));
        std::ofstream(dir_ / "small" / small.back());
    }
    auto& frame = dynamic_cast<TerminalFrameWindow&>(*controller_->rootView().get_root());
    auto* first = controller_;
    auto& second = windows_.openTab(nullptr);
    ASSERT_TRUE(waitUntil([&] { return test::screenHolds(second, "ready> "); }));
    controller_ = &second;
    cdInTerminal(dir_ / "small");
    auto select = [&](TerminalWindowController& tab) {
        adw_tab_view_set_selected_page(
            frame.tabView(),
            adw_tab_view_get_page(frame.tabView(), GTK_WIDGET(tab.rootView().gobj())));
        controller_ = &tab;
    };
    ASSERT_TRUE(test::focusWindow(frame));
    for (const bool otherTab : {true, false}) {
        SCOPED_TRACE(otherTab ? "another tab" : "the same tab");
        select(*first);
        cdInTerminal(dir_ / "big");
        ASSERT_TRUE(test::waitForLayout());
        // A row chosen, then the end of the folder, by keys.
        table().focusRows();
        test::pressKeys("Down");
        test::pressKeys("End");
        ASSERT_TRUE(waitUntil([&] {
            const auto names = namesOnScreen(table());
            return !names.empty() && names.back() == fileName(9999);
        })) << testing::PrintToString(namesOnScreen(table()));

        if (otherTab)
            select(second);
        else
            cdInTerminal(dir_ / "small");
        ASSERT_TRUE(test::waitForLayout());
        EXPECT_EQ(namesOnScreen(table()), small);
        // The rows on screen are the table's: one can be chosen.
        const auto& rows = table().rows();
        ASSERT_EQ(rows.size(), small.size());
        table().focusRows();
        test::pressKeys("End");
        EXPECT_TRUE(waitUntil([&] {
            return table().selectedPathsInTable() ==
                   std::set<std::string>{rows[rows.size() - 1].id()};
        }));
    }
}

// The header titles whose arrow shows an order.
int sortArrows(Gtk::Widget& view) {
    int count = 0;
    std::vector<GtkWidget*> pending{view.gobj()};
    while (!pending.empty()) {
        GtkWidget* widget = pending.back();
        pending.pop_back();
        if (std::string_view(gtk_widget_get_css_name(widget)) == "sort-indicator" &&
            gtk_widget_get_visible(widget) &&
            (gtk_widget_has_css_class(widget, "ascending") ||
             gtk_widget_has_css_class(widget, "descending")))
            ++count;
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
             child = gtk_widget_get_next_sibling(child))
            pending.push_back(child);
    }
    return count;
}

TEST_F(FileBrowserPanel, OnlyTheTabsOwnOrderShowsAnArrow) {
    cdInTerminal(dir_.path());
    table().clickHeader("size");
    ASSERT_EQ(sortArrows(table().columnView()), 1);
    auto* panel = controller_->rootView().fileBrowserView();
    auto& frame = dynamic_cast<TerminalFrameWindow&>(*controller_->rootView().get_root());
    auto& second = windows_.openTab(nullptr);
    ASSERT_TRUE(waitUntil([&] { return second.rootView().fileBrowserView() == panel; }));
    EXPECT_EQ(sortArrows(panel->table().columnView()), 1);
    adw_tab_view_set_selected_page(
        frame.tabView(),
        adw_tab_view_get_page(frame.tabView(), GTK_WIDGET(controller_->rootView().gobj())));
    ASSERT_EQ(controller_->rootView().fileBrowserView(), panel);
    EXPECT_EQ(panel->table().sortDescriptors().front().key, "size");
    EXPECT_EQ(sortArrows(panel->table().columnView()), 1);
}

TEST_F(FileBrowserPanel, KeyboardReachesTheTableAndGoesBackToTheTerminal) {
    std::ofstream(dir_ / "a.txt") << "a";
    std::ofstream(dir_ / "b.txt") << "b";
    std::ofstream(dir_ / "c.txt") << "c";
    cdInTerminal(dir_.path());
    auto& window = dynamic_cast<Gtk::Window&>(*controller_->rootView().get_root());
    ASSERT_TRUE(test::focusWindow(window));
    auto& terminal =
        dynamic_cast<QuorvelTerminalView&>(controller_->session().terminalView()).widget();
    auto terminalHasKeys = [&] {
        auto* focus = window.get_focus();
        return focus && (focus == &terminal || focus->is_ancestor(terminal));
    };
    auto tableHasKeys = [&] {
        auto* focus = window.get_focus();
        return focus && focus->is_ancestor(table());
    };
    controller_->rootView().focusTerminal();
    ASSERT_TRUE(terminalHasKeys());

    // F6 takes the keyboard to the browser; Escape gives it back.
    test::pressKeys("F6");
    ASSERT_TRUE(waitUntil(tableHasKeys));
    test::pressKeys("Escape");
    EXPECT_TRUE(waitUntil(terminalHasKeys));

    // Shift+Tab leaves the table for the panel's other controls, not the row before; Tab
    // leaves the panel for the window's next part.
    table().focusRows();
    test::pressKeys("shift+Tab");
    EXPECT_TRUE(waitUntil([&] {
        auto* focus = window.get_focus();
        return focus && focus->is_ancestor(test::browserOf(*controller_)) && !tableHasKeys();
    }));
    table().focusRows();
    test::pressKeys("Tab");
    EXPECT_TRUE(waitUntil([&] {
        auto* focus = window.get_focus();
        return focus && !focus->is_ancestor(test::browserOf(*controller_));
    }));

    // Hiding the browser while it has the keyboard leaves it with the terminal, not nowhere.
    table().focusRows();
    ASSERT_TRUE(tableHasKeys());
    controller_->uiState().toggleFileBrowser();
    EXPECT_TRUE(terminalHasKeys());
}

// A screen reader names every control of the panel, not its widget type, and the table's row
// of column headers and each header in it.
TEST_F(FileBrowserPanel, EveryControlHasANameForScreenReaders) {
    fs::create_directories(dir_ / "sub");
    cdInTerminal(dir_ / "sub");
    auto& browser = test::browserOf(*controller_);
    ASSERT_TRUE(waitUntil([&] { return browser.titleText() == "sub"; })) << browser.titleText();
    EXPECT_EQ(test::unnamedControls(browser), std::vector<std::string>{});
    int headerRows = 0;
    for (auto* child = table().columnView().get_first_child(); child;
         child = child->get_next_sibling()) {
        if (GTK_IS_LIST_VIEW(child->gobj())) continue;
        ++headerRows;
        EXPECT_EQ(test::accessibleLabelMismatch(*child, "Column Headers"), "");
        std::vector<std::string> headers;
        for (auto* title = child->get_first_child(); title; title = title->get_next_sibling())
            for (const char* name : {"Name", "Size", "Date"})
                if (test::accessibleLabelMismatch(*title, name).empty()) headers.push_back(name);
        EXPECT_EQ(headers, (std::vector<std::string>{"Name", "Size", "Date"}));
    }
    EXPECT_EQ(headerRows, 1);
    // The cells of a row are read by what they show.
    std::ofstream(dir_ / "sub" / "notes.txt") << "notes\n";
    ASSERT_TRUE(waitUntil([&] { return table().rows().size() == 1; }));
    ASSERT_TRUE(test::waitForLayout());
    auto cells = test::cellsWithText(table(), std::string("notes.txt"));
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(test::accessibleLabelMismatch(*cells.front()->get_parent(), "notes.txt"), "");
    const std::string folder = (dir_ / "sub").string();
    int folderButtons = 0;
    for (auto* menu : test::descendants<Gtk::MenuButton>(browser)) {
        if (menu->get_tooltip_text().raw() != folder) continue;
        ++folderButtons;
        EXPECT_EQ(test::accessibleLabelMismatch(*menu, "Folder \u201C" + folder + "\u201D"), "");
    }
    EXPECT_EQ(folderButtons, 1);
}

TEST_F(FileBrowserPanel, TitleShowsInvisibleCharactersAsStandIns) {
    const auto folder = dir_ / "dir\u202Egnp.exe";
    fs::create_directories(folder);
    cdInTerminal(folder);
    auto& browser = test::browserOf(*controller_);
    ASSERT_TRUE(waitUntil([&] { return browser.titleText().starts_with("dir"); }))
        << browser.titleText();
    EXPECT_EQ(browser.titleText(), "dir\u27E8U+202E\u27E9gnp.exe");
}

TEST_F(FileBrowserPanel, TitleShowsTheFolderNameInFullWhileThePaneHasRoom) {
    fs::create_directories(dir_ / "Downloads-2026");
    cdInTerminal(dir_ / "Downloads-2026");
    auto& browser = test::browserOf(*controller_);
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(browser.titleText(), "Downloads-2026");
    EXPECT_FALSE(browser.titleCut());
    int minimum = 0;
    int natural = 0;
    int baseline = 0;
    browser.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    EXPECT_LE(minimum, static_cast<int>(FileBrowserWidth::kMinimumPoints));
}

TEST_F(FileBrowserPanel, ContextMenusFollowWhatTheyActOn) {
    fs::create_directories(dir_ / "folder");
    std::ofstream(dir_ / "a.txt") << "a";
    std::ofstream(dir_ / "b.txt") << "b";
    std::ofstream(dir_ / "c.txt") << "c";
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    cdInTerminal(dir_.path());

    using Labels = std::vector<std::string>;
    const Labels fileMenu = {"Preview",
                             "Edit in Terminal",
                             "Open in Editor",
                             "-",
                             "Insert Path in Terminal",
                             "Copy Path",
                             "-",
                             "Properties",
                             "-",
                             "Refresh"};
    const Labels folderMenu = {
        "Open", "Insert Path in Terminal", "Copy Path", "-", "Properties", "-", "Refresh"};
    const Labels specialMenu = {
        "Insert Path in Terminal", "Copy Path", "-", "Properties", "-", "Refresh"};
    struct Case {
        const char* name;
        const Labels& expected;
    };
    for (const auto& item :
         {Case{"a.txt", fileMenu}, Case{"folder", folderMenu}, Case{"pipe", specialMenu}}) {
        const int row = test::rowNamed(table(), item.name);
        ASSERT_GE(row, 0) << item.name;
        EXPECT_EQ(test::labels(table().openContextMenu(row)), item.expected) << item.name;
        EXPECT_EQ(model().selection(), std::set<std::string>{table().rows()[row].id()});
    }
    EXPECT_EQ(test::labels(table().openContextMenu(-1)), Labels{"Refresh"});

    // A right click on one of three selected rows acts on all three.
    const std::vector<std::size_t> three = {
        static_cast<std::size_t>(test::rowNamed(table(), "a.txt")),
        static_cast<std::size_t>(test::rowNamed(table(), "b.txt")),
        static_cast<std::size_t>(test::rowNamed(table(), "c.txt"))};
    table().selectRowsByUser(three);
    EXPECT_EQ(test::labels(table().openContextMenu(static_cast<int>(three[1]))),
              (Labels{"Insert Path in Terminal", "Copy Paths", "-", "Refresh"}));
    EXPECT_EQ(model().selection().size(), 3u);

    // Inserting their paths types them, quoted, with no Return.
    table().activateMenuAction("insert-path");
    const auto expectedLine = (dir_ / "a.txt").string() + " " + (dir_ / "b.txt").string();
    EXPECT_TRUE(waitUntil([&] { return test::screenHolds(*controller_, expectedLine); }))
        << controller_->session().terminalView().screenText();

    // A right click on an unselected row makes it the only selection.
    const int folderRow = test::rowNamed(table(), "folder");
    table().openContextMenu(folderRow);
    EXPECT_EQ(model().selection(), std::set<std::string>{table().rows()[folderRow].id()});
    EXPECT_EQ(table().selectedPathsInTable(), model().selection());
}

TEST_F(FileBrowserPanel, HeaderSortsBySizeLargestFirstThenReverses) {
    std::ofstream(dir_ / "small") << "1";
    std::ofstream(dir_ / "large") << std::string(5000, 'x');
    std::ofstream(dir_ / "empty");
    fs::create_directories(dir_ / "m-folder");
    // Larger than any file here on every file system, once du has measured it.
    std::ofstream(dir_ / "m-folder" / "content") << std::string(64 * 1024, 'x');
    cdInTerminal(dir_.path());
    auto names = [&] {
        std::vector<std::string> result;
        for (const auto& entry : table().rows()) result.push_back(entry.name);
        return result;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"empty", "large", "m-folder", "small"}));
    // The folder's place depends on its size, which arrives in the background.
    const int row = test::rowNamed(table(), "m-folder");
    ASSERT_GE(row, 0);
    const auto folder = table().rows()[static_cast<std::size_t>(row)];
    ASSERT_TRUE(waitUntil([&] { return model().sizeSortKey(folder) >= 0; }));
    // The selection stays with its file wherever the sort moves it.
    const auto smallRow = static_cast<std::size_t>(test::rowNamed(table(), "small"));
    table().selectRowsByUser({smallRow});
    const std::set<std::string> small{table().rows()[smallRow].id()};
    ASSERT_EQ(model().selection(), small);
    table().clickHeader("size");
    EXPECT_EQ(names(), (std::vector<std::string>{"m-folder", "large", "small", "empty"}));
    EXPECT_EQ(table().selectedPathsInTable(), small);
    table().clickHeader("size");
    EXPECT_EQ(names(), (std::vector<std::string>{"empty", "small", "large", "m-folder"}));
    EXPECT_EQ(table().selectedPathsInTable(), small);
    EXPECT_EQ(model().selection(), small);
}

// Folder sizes arrive after the rows; a table sorted by size moves each folder to its place
// as its size comes in, without losing the selection or the scroll position.
TEST_F(FileBrowserPanel, ATableSortedBySizePlacesFoldersAsTheirSizesArrive) {
    fs::create_directories(dir_ / "start");
    fs::create_directories(dir_ / "many" / "m-folder");
    for (int index = 0; index < 300; ++index)
        std::ofstream(dir_ / "many" / ("file" + std::to_string(index))) << "1";
    std::ofstream(dir_ / "many" / "m-folder" / "content") << std::string(256 * 1024, 'x');
    cdInTerminal(dir_ / "start");
    // Sorted before the listing, so no size is known when the rows are first laid out.
    table().clickHeader("size");
    cdInTerminal(dir_ / "many");
    auto first = [&] { return table().rows().empty() ? "" : table().rows().front().name; };
    ASSERT_TRUE(waitUntil([&] { return first() == "m-folder"; })) << first();

    const int row = test::rowNamed(table(), "file250");
    table().selectRowsByUser({static_cast<std::size_t>(row)});
    const auto selected = std::set<std::string>{table().rows()[row].id()};
    auto adjustment = table().get_vadjustment();
    ASSERT_TRUE(waitUntil([&] { return adjustment->get_upper() > adjustment->get_page_size(); }));
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    const double scrolled = adjustment->get_value();
    ASSERT_GT(scrolled, 0);

    // Measured again: the folder drops to the end while unknown, then comes back first.
    bool dropped = false;
    auto watching = model().signal_sizes_changed().connect([&] {
        Glib::signal_idle().connect_once([&] { dropped = dropped || first() != "m-folder"; });
    });
    model().refresh(true);
    ASSERT_TRUE(waitUntil([&] { return dropped && first() == "m-folder"; })) << first();
    watching.disconnect();
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(table().selectedPathsInTable(), selected);
    EXPECT_EQ(model().selection(), selected);
    EXPECT_DOUBLE_EQ(adjustment->get_value(), scrolled);
}

// A line break shows as its sign, and a bidirectional control as a stand-in, so that
// "\u202Eexe.txt" never reads as "txt.exe", in the table and in the path line.
TEST_F(FileBrowserPanel, SizesAndOddNamesShowWholeOnOneLine) {
    std::ofstream(dir_ / "empty");
    std::ofstream(dir_ / "two\nlines");
    std::ofstream(dir_ / "\u202Eexe.txt");
    cdInTerminal(dir_.path());
    std::vector<FileCellText*> sizes;
    std::vector<FileCellText*> names;
    ASSERT_TRUE(waitUntil([&] {
        sizes = test::cellsWithText(table().columnView(), "0 bytes");
        names = test::cellsWithText(table().columnView(), "two\u240alines");
        return !sizes.empty() && !names.empty() && sizes.front()->get_width() > 0;
    }));
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_FALSE(test::cutShort(*sizes.front()));
    EXPECT_FALSE(test::cutShort(*names.front()));
    int lineWidth = 0;
    int lineHeight = 0;
    names.front()->create_pango_layout("x")->get_pixel_size(lineWidth, lineHeight);
    EXPECT_LT(names.front()->get_height(), 2 * lineHeight);
    EXPECT_FALSE(test::cellsWithText(table().columnView(), "\u27e8U+202E\u27e9exe.txt").empty());

    const std::string folder = fs::canonical(dir_.path()).string();
    model().setSelection({folder + "/\u202Eexe.txt"});
    EXPECT_TRUE(waitUntil([&] {
        return test::browserOf(*controller_).pathLineText() ==
               folder + "/\u27e8U+202E\u27e9exe.txt";
    }));
}

// At the pane's default width a name of 20 characters shows whole beside its size and date;
// in a narrower pane Date gives way before the names are cut.
TEST_F(FileBrowserPanel, NamesGetTheRoomOfThePane) {
    const std::string name = "apt-listchanges.conf";
    ASSERT_EQ(name.size(), 20u);
    std::ofstream(dir_ / name) << "x";
    cdInTerminal(dir_.path());
    auto& width = test::sharedContext().fileBrowserWidth();
    const double before = width.stored();
    width.set(FileBrowserWidth::kDefaultPoints);
    auto& columns = table().columnView();
    auto shownColumns = [&] {
        std::vector<std::string> titles;
        auto list = columns.get_columns();
        for (guint index = 0; index < list->get_n_items(); ++index) {
            auto column = std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(list->get_object(index));
            if (column->get_visible()) titles.push_back(column->get_title());
        }
        return titles;
    };
    std::vector<FileCellText*> names;
    ASSERT_TRUE(waitUntil([&] {
        names = test::cellsWithText(columns, name);
        return !names.empty() && names.front()->get_width() > 0 &&
               std::abs(test::browserOf(*controller_).get_width() -
                        FileBrowserWidth::kDefaultPoints) <= 1;
    })) << test::browserOf(*controller_).get_width();
    ASSERT_TRUE(test::waitForLayout());
    names = test::cellsWithText(columns, name);
    ASSERT_FALSE(names.empty());
    EXPECT_FALSE(test::cutShort(*names.front()))
        << names.front()->get_width() << " px for the name";
    EXPECT_EQ(shownColumns(), (std::vector<std::string>{"Name", "Size", "Date"}));

    width.set(FileBrowserWidth::kMinimumPoints);
    EXPECT_TRUE(waitUntil([&] {
        return shownColumns() == std::vector<std::string>{"Name", "Size"};
    })) << testing::PrintToString(shownColumns());
    ASSERT_TRUE(test::waitForLayout());
    // The room of the hidden Date goes to the names: Size stays at the right edge.
    const auto sizes = test::cellsWithText(columns, "1 byte");
    ASSERT_FALSE(sizes.empty());
    double x = 0;
    double y = 0;
    ASSERT_TRUE(sizes.front()->translate_coordinates(columns, 0, 0, x, y));
    EXPECT_GE(x + sizes.front()->get_width(), columns.get_width() - 20) << x;
    width.set(before);
    EXPECT_TRUE(waitUntil([&] { return shownColumns().size() == 3; }));
}

// A very long name is cut short in the pane; it never widens the pane over the terminal.
TEST_F(FileBrowserPanel, ALongNameKeepsThePaneAtItsWidth) {
    std::ofstream(dir_ / std::string(250, 'L'));
    cdInTerminal(dir_.path());
    ASSERT_GE(test::rowNamed(table(), std::string(250, 'L')), 0);
    ASSERT_TRUE(test::waitForLayout());
    const int shown = static_cast<int>(test::sharedContext().fileBrowserWidth().shown());
    EXPECT_LE(test::browserOf(*controller_).get_width(), shown + 1);
}

// Typing a name's start moves the keyboard's row there too, so Down goes on from the match.
TEST_F(FileBrowserPanel, TypingANameMovesTheKeyboardToIt) {
    for (const char* name : {"alpha", "beta", "delta", "gamma"}) std::ofstream(dir_ / name);
    cdInTerminal(dir_.path());
    auto* window = dynamic_cast<Gtk::Window*>(table().get_root());
    ASSERT_TRUE(window && test::focusWindow(*window));
    table().columnView().grab_focus();
    test::pressKeys("d");
    ASSERT_TRUE(waitUntil([&] {
        return model().selection().size() == 1 && model().selection().begin()->ends_with("/delta");
    }));
    test::pressKeys("Down");
    EXPECT_TRUE(waitUntil([&] {
        return model().selection().size() == 1 && model().selection().begin()->ends_with("/gamma");
    }));

    // Space on the row the keyboard is on previews it and keeps the selection.
    auto previewShown = [] {
        for (auto* window : Gtk::Window::list_toplevels())
            if (window->get_visible() &&
                window->get_title().raw().find("gamma") != std::string::npos)
                return true;
        return false;
    };
    test::pressKeys("space");
    EXPECT_TRUE(waitUntil(previewShown));
    EXPECT_EQ(model().selection().size(), 1u);
}

TEST_F(FileBrowserPanel, DroppedFilesAreCopiedIntoTheShownFolderWithoutOverwriting) {
    fs::create_directories(dir_ / "shown");
    fs::create_directories(dir_ / "elsewhere");
    std::ofstream(dir_ / "elsewhere" / "new.txt") << "new";
    std::ofstream(dir_ / "elsewhere" / "taken.txt") << "dropped";
    std::ofstream(dir_ / "shown" / "taken.txt") << "kept";
    cdInTerminal(dir_ / "shown");

    EXPECT_FALSE(table().dropAllowed(true));
    ASSERT_TRUE(table().dropAllowed(false));
    ASSERT_TRUE(table().acceptDrop({dir_ / "elsewhere" / "new.txt"}));
    ASSERT_TRUE(waitUntil([&] { return test::rowNamed(table(), "new.txt") >= 0; }));
    EXPECT_EQ(model().statusMessage(), "Copied new.txt");

    ASSERT_TRUE(table().acceptDrop({dir_ / "elsewhere" / "taken.txt"}));
    ASSERT_TRUE(waitUntil(
        [&] { return model().statusMessage().value_or("").starts_with("Copy failed: "); }));
    std::ifstream kept(dir_ / "shown" / "taken.txt");
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "kept");
}

TEST(PaneWidth, StoredWidthIsClampedForShowingAndDragsStartFromIt) {
    test::TempDir dir;
    FileBrowserWidth fresh(std::make_shared<UserDefaults>(dir / "fresh.json"));
    EXPECT_DOUBLE_EQ(fresh.shown(), 340);

    auto defaults = std::make_shared<UserDefaults>(dir / "defaults.json");
    defaults->setNumber(FileBrowserWidth::kKey, 1000);
    FileBrowserWidth width(defaults);
    EXPECT_DOUBLE_EQ(width.shown(), 560);
    EXPECT_DOUBLE_EQ(width.stored(), 1000);
    struct Drag {
        double start;
        double translation;
        double written;
    };
    for (const auto& drag : {Drag{300, -50, 350}, Drag{300, 200, 230}, Drag{1000, 600, 400},
                             Drag{1000, 0, 560}, Drag{100, 0, 230}})
        EXPECT_DOUBLE_EQ(PaneDivider::draggedWidth(drag.start, drag.translation), drag.written)
            << drag.start << " moved " << drag.translation;
    width.set(350);
    EXPECT_EQ(UserDefaults(dir / "defaults.json").number(FileBrowserWidth::kKey), 350);
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

using test::waitUntil;

class FileBrowserParts : public ::testing::Test {
  protected:
    void SetUp() override {
        controller_ = &windows_.openTab(nullptr);
        ASSERT_TRUE(waitUntil([&] { return test::screenHolds(*controller_, "ready> "); }));
        std::filesystem::create_directories(dir_ / "deep" / "er");
        std::ofstream(dir_ / "notes.txt") << "first line of the notes\n";
        std::ofstream(dir_ / "deep" / "er" / needle()) << "found";
        controller_->session().terminalView().typeText("cd '" + dir_.path().string() + "'\r");
        ASSERT_TRUE(waitUntil([&] { return test::rowNamed(table(), "notes.txt") >= 0; }));
    }

    FileBrowserModel& model() { return test::browserOf(*controller_).model(); }
    FileListView& table() { return test::browserOf(*controller_).table(); }
    FileBrowserPanes& panes() { return controller_->rootView().fileBrowserPanes(); }
    // Unique to this run: a search of the whole machine also sees other runs' folders.
    std::string needle() const { return "needle-" + dir_.path().filename().string() + ".log"; }

    test::TempDir dir_;
    // For a tab whose timers the test runs; it outlives the windows.
    test::ManualTimers timers_;
    WindowManager windows_{test::sharedContext(), test::sharedDelegate().application(),
                           test::plainBash()};
    TerminalWindowController* controller_ = nullptr;
};

TEST_F(FileBrowserParts, QuickLookAndGetInfoShowTheChosenFile) {
    table().openContextMenu(test::rowNamed(table(), "notes.txt"));
    table().activateMenuAction("quick-look");
    ASSERT_TRUE(waitUntil([&] { return panes().previewWindow() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] {
        return panes().previewWindow()->shownText().find("first line of the notes") !=
               std::string::npos;
    }));

    EXPECT_FALSE(controller_->uiState().showFileInfo());
    table().activateMenuAction("get-info");
    EXPECT_TRUE(controller_->uiState().showFileInfo());
    ASSERT_NE(panes().info(), nullptr);
    ASSERT_TRUE(panes().info()->shownEntry());
    EXPECT_EQ(panes().info()->shownEntry()->name, "notes.txt");
    table().openContextMenu(test::rowNamed(table(), "deep"));
    EXPECT_EQ(panes().info()->shownEntry()->name, "deep");
}

TEST_F(FileBrowserParts, SearchHitOpensItsFolderWithTheHitSelected) {
    // The search's own find command, run over this test's folder instead of the whole machine,
    // whose size and load would decide how long it takes.
    test::TempDir tools;
    std::ofstream(tools / "find")
        << "#!/bin/sh\n[ \"$1\" = / ] || exit 2\nshift\nexec /usr/bin/find '"
        << dir_.path().string() << "' \"$@\"\n";
    std::filesystem::permissions(tools / "find", std::filesystem::perms(0755));
    test::ScopedEnvironment environment;
    environment.set("PATH", tools.path().string() + ":" + std::getenv("PATH"));
    model().setSearchQuery(needle());
    model().submitSearch();
    ASSERT_TRUE(waitUntil([&] {
        return model().searchResults() && !model().searchResults()->empty();
    })) << model().searchNote().value_or("");
    const int hit = test::rowNamed(table(), needle());
    ASSERT_GE(hit, 0);
    // A hit shows its path, cut at its start so that the name stays, and whole in its tooltip.
    const std::string path = table().rows()[hit].id();
    std::vector<FileCellText*> cells;
    ASSERT_TRUE(waitUntil([&] {
        cells = test::cellsWithText(table(), path);
        return !cells.empty();
    }));
    EXPECT_EQ(cells.front()->ellipsize(), Pango::EllipsizeMode::START);
    EXPECT_EQ(cells.front()->get_tooltip_text().raw(), path);
    EXPECT_EQ(test::labels(table().openContextMenu(hit)).front(), "Go to Enclosing Folder");
    model().open(table().rows()[hit]);
    const auto folder = std::filesystem::canonical(dir_ / "deep" / "er").string();
    ASSERT_TRUE(waitUntil([&] { return model().path() == folder; }));
    EXPECT_FALSE(model().searchResults());
    EXPECT_EQ(model().selection(), std::set<std::string>{folder + "/" + needle()});
    // Back in a folder, names are cut at their end and have no tooltip.
    ASSERT_TRUE(waitUntil([&] {
        cells = test::cellsWithText(table(), needle());
        return !cells.empty();
    }));
    EXPECT_EQ(cells.front()->ellipsize(), Pango::EllipsizeMode::END);
    EXPECT_EQ(cells.front()->get_tooltip_text().raw(), "");
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

using test::waitUntil;

// The cd is quoted for the shell that reads it: fish has no $'…', dash no escape at all.
TEST(FileBrowserCommands, TypedCdQuotesThePathForItsShellAndHasNoReturn) {
    using Reader = TypedPathQuoting::Reader;
    struct Case {
        const char* folder;
        const char* bash;
        const char* fish;
        const char* dash;
    };
    for (const auto& item : {
             Case{"/srv/plain-dir", "cd /srv/plain-dir", "cd /srv/plain-dir", "cd /srv/plain-dir"},
             Case{"/Users/ann/My Files", "cd '/Users/ann/My Files'", "cd '/Users/ann/My Files'",
                  "cd '/Users/ann/My Files'"},
             Case{"/tmp/it's", "cd '/tmp/it'\\''s'", "cd '/tmp/it\\'s'", "cd '/tmp/it'\\''s'"},
             Case{"/tmp/bs\\\\x", "cd '/tmp/bs\\\\x'", "cd '/tmp/bs\\\\\\\\x'",
                  "cd '/tmp/bs\\\\x'"},
             Case{"/tmp/odd\nname", "cd /tmp/odd$'\\n'name", "cd /tmp/odd\\nname", nullptr},
         }) {
        EXPECT_EQ(BrowserTerminalCd::command(item.folder, Reader::ansiC), item.bash);
        EXPECT_EQ(BrowserTerminalCd::command(item.folder, Reader::fish), item.fish);
        const auto dash = BrowserTerminalCd::command(item.folder, Reader::plain);
        if (item.dash)
            EXPECT_EQ(dash, item.dash);
        else
            EXPECT_FALSE(dash) << *dash;
    }
}

// With the real pointer and keyboard: the divider resizes the pane, typing selects by name.
// A click on a toolbar button leaves the keyboard with the terminal: what is typed next
// runs there, and its Space does not press the button again.
TEST_F(FileBrowserPanel, ToolbarClicksLeaveTheKeyboardWithTheTerminal) {
    fs::create_directories(dir_ / "inner");
    cdInTerminal(dir_ / "inner");
    auto& frame = *windows_.keyFrame();
    ASSERT_TRUE(test::focusWindow(frame));
    auto& terminal =
        dynamic_cast<QuorvelTerminalView&>(controller_->session().terminalView()).widget();
    auto terminalHasKeys = [&] {
        auto* focus = frame.get_focus();
        return focus && (focus == &terminal || focus->is_ancestor(terminal));
    };
    controller_->rootView().focusTerminal();
    ASSERT_TRUE(terminalHasKeys());
    auto typedRan = [&](const std::string& words) {
        test::typeText("echo " + words + "\r");
        return waitUntil([&] {
            return occurrences(controller_->session().terminalView().screenText(), words) == 2;
        });
    };

    auto* up = test::upButtonOf(test::browserOf(*controller_));
    ASSERT_NE(up, nullptr);
    const auto parent = fs::canonical(dir_.path()).string();
    const auto typedCds =
        occurrences(controller_->session().terminalView().screenText(),
                    *BrowserTerminalCd::command(parent, TypedPathQuoting::Reader::ansiC));
    ASSERT_TRUE(test::clickWidget(*up, up->get_width() / 2.0, up->get_height() / 2.0));
    ASSERT_TRUE(waitUntil([&] { return model().path() == parent; }));
    EXPECT_TRUE(terminalHasKeys());
    EXPECT_TRUE(typedRan("up went once"));
    EXPECT_EQ(model().path(), parent);
    // This shell marks no prompts: its line may hold text, so no cd went onto it.
    EXPECT_EQ(occurrences(controller_->session().terminalView().screenText(),
                          *BrowserTerminalCd::command(parent, TypedPathQuoting::Reader::ansiC)),
              typedCds);

    Gtk::ToggleButton* fileInfo = nullptr;
    for (auto* button : test::descendants<Gtk::ToggleButton>(frame))
        if (button->get_action_name() == "win.toggle-file-info") fileInfo = button;
    ASSERT_NE(fileInfo, nullptr);
    const bool shown = controller_->uiState().showFileInfo();
    ASSERT_TRUE(
        test::clickWidget(*fileInfo, fileInfo->get_width() / 2.0, fileInfo->get_height() / 2.0));
    ASSERT_TRUE(waitUntil([&] { return controller_->uiState().showFileInfo() != shown; }));
    EXPECT_TRUE(terminalHasKeys());
    EXPECT_TRUE(typedRan("info stays as it is"));
    EXPECT_NE(controller_->uiState().showFileInfo(), shown);
    if (controller_->uiState().showFileInfo() != shown) controller_->uiState().toggleFileInfo();
    test::parkPointer();
}

TEST_F(FileBrowserPanel, DividerDragsAndTypingSelectsByName) {
    for (const char* name : {"alpha", "bravo", "charlie"}) std::ofstream(dir_ / name) << name;
    cdInTerminal(dir_.path());
    auto& frame = *windows_.keyFrame();
    ASSERT_TRUE(test::focusWindow(frame));
    auto& width = test::sharedContext().fileBrowserWidth();
    const double before = width.stored();
    width.set(300);
    auto* divider = controller_->rootView().fileBrowserPlace().get_first_child();
    ASSERT_NE(dynamic_cast<PaneDivider*>(divider), nullptr);
    ASSERT_TRUE(waitUntil([&] { return test::browserOf(*controller_).get_width() == 300; }))
        << test::browserOf(*controller_).get_width();
    ASSERT_TRUE(test::dragWidget(*divider, 4, 200, -50));
    EXPECT_TRUE(waitUntil([&] { return width.stored() == 350; })) << width.stored();
    ASSERT_TRUE(test::dragWidget(*divider, 4, 200, 400));
    EXPECT_TRUE(waitUntil([&] { return width.stored() == 230; })) << width.stored();

    ASSERT_TRUE(test::clickWidget(table(), 40, 40));
    test::pressKeys("c");
    EXPECT_TRUE(waitUntil(
        [&] { return model().selection() == std::set<std::string>{(dir_ / "charlie").string()}; }));
    width.set(before);
    test::parkPointer();
}

// A narrow window keeps its width: the pane gives way without touching the stored width, and
// a wide window draws all of it. A drag of the divider stops where the terminal's room begins.
// The error row and the status line are read whole in the narrowest pane, a long name in them
// included: they wrap onto as many lines as they need.
TEST_F(FileBrowserPanel, MessagesAreReadWholeInTheNarrowestPane) {
    auto& frame = *windows_.keyFrame();
    auto& view = test::browserOf(*controller_);
    auto& width = test::sharedContext().fileBrowserWidth();
    const double before = width.stored();
    width.set(FileBrowserWidth::kMinimumPoints);
    const std::string name(120, 'n');
    // The shell stays in a folder that is then removed: listing it fails.
    fs::create_directories(dir_ / name);
    cdInTerminal(dir_ / name);
    fs::remove(dir_ / name);
    model().refresh(false);
    ASSERT_TRUE(waitUntil([&] { return !model().isLoading() && model().errorMessage(); }));
    // The message stays until the test is done with it.
    controller_->session().setTimerStarter(timers_.starter());
    model().setStatus("Uploaded “" + name + ".tar.gz” into the folder shown.");
    auto whole = [](const Gtk::Label& label) {
        int width = 0;
        int height = 0;
        auto layout = const_cast<Gtk::Label&>(label).get_layout();
        layout->get_pixel_size(width, height);
        return label.get_mapped() && !layout->is_ellipsized() && height <= label.get_height() &&
               width <= label.get_width() && layout->get_line_count() > 2;
    };
    for (const Gtk::Label* label : {&view.errorLabel(), &view.statusLabel()}) {
        EXPECT_TRUE(waitUntil([&] { return whole(*label); }))
            << label->get_text() << ": " << label->get_width() << " x " << label->get_height()
            << " in a pane " << view.get_width() << " wide, window " << frame.get_width();
        EXPECT_NE(label->get_text().raw().find(name), std::string::npos);
    }
    width.set(before);
}

TEST_F(FileBrowserPanel, PaneGivesWayInsteadOfGrowingTheWindow) {
    auto& frame = *windows_.keyFrame();
    ASSERT_TRUE(test::focusWindow(frame));
    auto& width = test::sharedContext().fileBrowserWidth();
    const double before = width.stored();
    int widthBefore = 0;
    int heightBefore = 0;
    frame.get_default_size(widthBefore, heightBefore);
    auto& browser = test::browserOf(*controller_);
    width.set(FileBrowserWidth::kMinimumPoints);
    // As narrow as the window goes: the sidebar folds and the pane gives way a little further.
    frame.set_default_size(300, 600);
    ASSERT_TRUE(waitUntil([&] {
        return browser.get_width() >= FileBrowserPanes::kNarrowestBrowserWidth &&
               browser.get_width() <= FileBrowserWidth::kMinimumPoints;
    })) << browser.get_width()
        << " in " << frame.get_width();
    ASSERT_TRUE(test::waitForLayout());
    const int smallest = browser.get_width();
    const int narrow = frame.get_width();

    width.set(FileBrowserWidth::kMaximumPoints);
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(frame.get_width(), narrow);
    EXPECT_LT(browser.get_width(), FileBrowserWidth::kMaximumPoints);
    EXPECT_EQ(width.stored(), FileBrowserWidth::kMaximumPoints);

    width.set(FileBrowserWidth::kMinimumPoints);
    ASSERT_TRUE(waitUntil([&] { return browser.get_width() == smallest; }));
    // With no room beyond the terminal's, a drag stores the smallest width and grows nothing.
    auto* divider = controller_->rootView().fileBrowserPlace().get_first_child();
    ASSERT_TRUE(test::dragWidget(*divider, 4, 200, -1000));
    ASSERT_TRUE(test::waitForLayout());
    EXPECT_EQ(frame.get_width(), narrow);
    EXPECT_EQ(width.stored(), FileBrowserWidth::kMinimumPoints);
    EXPECT_EQ(browser.get_width(), smallest);

    width.set(FileBrowserWidth::kMaximumPoints);
    frame.set_default_size(1500, 600);
    EXPECT_TRUE(waitUntil([&] { return browser.get_width() == FileBrowserWidth::kMaximumPoints; }))
        << browser.get_width();

    frame.set_default_size(widthBefore, heightBefore);
    width.set(before);
    test::parkPointer();
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

// Closing the tab shuts the browser down and lets it go with its session.
TEST(FileBrowserLife, EndsWithItsTab) {
    WindowManager windows(test::sharedContext(), test::sharedDelegate().application(),
                          test::plainBash());
    auto& controller = windows.openTab(nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return test::screenHolds(controller, "ready> "); }));
    std::weak_ptr<FileBrowserModel> model =
        controller.tab().fileBrowser(test::sharedContext().folderSizes());
    std::weak_ptr<TerminalSession> session = controller.tab().sharedSession();
    ASSERT_FALSE(model.expired());
    windows.closeAll();
    EXPECT_TRUE(test::waitUntil([&] { return session.expired() && model.expired(); }));
}

}  // namespace
}  // namespace quorvel
