#pragma once

#include <adwaita.h>
#include <gdkmm/rectangle.h>
#include <giomm/simpleaction.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/paned.h>
#include <gtkmm/popover.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ScopedConnection.h"
#include "core/tabstate/WindowUIState.h"
#include "ui/app/FocusRegions.h"
#include "ui/app/FrameFocus.h"
#include "ui/app/MainMenu.h"
#include "ui/app/TabBarNames.h"
#include "ui/files/FileBrowserPanes.h"
#include "ui/files/FileBrowserView.h"
#include "ui/hosttools/HostInfoPopover.h"

namespace quorvel {

class SidebarView;
class TerminalWindowController;
class TerminalWindowRootView;
class ToastArea;
class WindowManager;

// A window frame holding tabs: a header bar with the primary menu, a tab bar over the sidebar
// and a tab view whose pages are the contents of TerminalWindowControllers. Each page owns its
// controller: closing the page ends the tab. The window commands (win. actions), the toolbar, the
// sidebar and the window title follow the selected page through one rebinding point.
class TerminalFrameWindow : public Gtk::ApplicationWindow {
  public:
    explicit TerminalFrameWindow(WindowManager& windowManager);
    ~TerminalFrameWindow() override;

    // Adds the controller's content as a page after `after` (the end when null), gives
    // the page the controller and selects it.
    TerminalWindowController& addTab(std::unique_ptr<TerminalWindowController> controller,
                                     TerminalWindowController* after);
    // The tab a page holds; null for a page not (or no longer) holding one.
    static TerminalWindowController* controllerOf(AdwTabPage* page);
    TerminalWindowController* selectedController() const;
    // Closes every page; each closing tears down its session.
    void closeAllTabs();
    void closeSelectedTab();
    void focusTerminal();
    AdwTabView* tabView() const { return tabView_; }
    // The tabs' controllers, in tab order.
    std::vector<TerminalWindowController*> controllers() const;
    // Asks whether to end the work under way in this window (one sentence for each busy
    // tab); when the user agrees, closes it, or calls closing instead when given.
    void askBeforeClosing(const std::vector<std::string>& work, std::function<void()> closing);
    int tabCount() const;
    SidebarView& sidebar();
    // The frame's one file-browser panel, bound to tab, while tab is the selected one.
    FileBrowserView* lendFileBrowser(TerminalWindowRootView& tab,
                                     FileBrowserPanes::Binding binding);
    // The sidebar gave way to a narrow window (and is not shown over it on request).
    bool sidebarFolded() const { return sidebarFolded_ && !sidebarRevealed_; }

  private:
    void buildLayout();
    void dropFileBrowser();
    int sidebarColumnWidth() const;
    void buildToolbar();
    void addWindowActions();
    void addPanelActions();
    void addEditActions();
    void installKeyMonitor();
    bool keyPressed(Gtk::EventControllerKey& keys, guint keyval, guint keycode,
                    Gdk::ModifierType state);
    void restoreSize();
    void fitFirstTab(TerminalWindowController& tab);
    std::optional<Gdk::Rectangle> workArea();
    bool closeRequested();
    std::pair<int, int> expectedTerminalSize(TerminalWindowController& tab);
    std::pair<int, int> contentSize();
    int hiddenTabBarHeight() const;
    void saveSize();

    // Rebinding point: everything that follows the selected page.
    void bindSelectedPage();
    void applyWindowTitle();
    void applyPanelStates();
    void fitPanes();
    void showPaneStates(TerminalWindowRootView* root, int width);
    void toggleSidebar();
    void releaseOpeningColumns();
    void fitRevealedSidebar(bool revealed, int room);
    void revealFoldedSidebar();
    void openHostInfo();
    std::array<FocusRegions::Region, FocusRegions::kCount> focusRegions();
    void selectedStateChanged(WindowUIState::Field field);
    void showAskedPane(WindowUIState::Field pane);
    void togglePane(WindowUIState::Field pane);
    void withSelected(void (*command)(TerminalWindowController&));

    void pageAttached(AdwTabPage* page);
    void pageDetached(AdwTabPage* page);
    bool closePage(AdwTabPage* page);
    void finishClosingPage(AdwTabPage* page, bool close);

    static void onSelectedPage(GObject*, GParamSpec*, gpointer self);
    static void onPageAttached(AdwTabView*, AdwTabPage* page, int, gpointer self);
    static void onPageDetached(AdwTabView*, AdwTabPage* page, int, gpointer self);
    static gboolean onClosePage(AdwTabView*, AdwTabPage* page, gpointer self);
    static AdwTabView* onCreateWindow(AdwTabView*, gpointer self);

    WindowManager& windowManager_;
    // What the sidebar shows while no tab is selected.
    WindowUIState idleState_;
    Gtk::Box content_;
    // The sidebar and the tabs, with the divider the user drags.
    Gtk::Paned body_{Gtk::Orientation::HORIZONTAL};
    SidebarView* sidebar_ = nullptr;
    // Lent to the selected tab's pane; the frame keeps it while no tab holds it.
    std::unique_ptr<FileBrowserView> fileBrowser_;
    Gtk::HeaderBar headerBar_;
    Glib::RefPtr<Gio::Menu> mainMenu_ = MainMenu::build();
    Gtk::MenuButton mainMenuButton_;
    Gtk::MenuButton hostInfoButton_;
    HostInfoPopover hostInfoPopover_;
    AdwTabBar* tabBar_ = nullptr;
    AdwTabView* tabView_ = nullptr;
    std::unique_ptr<TabBarNames> tabBarNames_;
    Glib::RefPtr<Gio::SimpleAction> sidebarAction_;
    Glib::RefPtr<Gio::SimpleAction> assistantAction_;
    Glib::RefPtr<Gio::SimpleAction> fileBrowserAction_;
    Glib::RefPtr<Gio::SimpleAction> fileInfoAction_;
    Glib::RefPtr<Gio::SimpleAction> cutAction_;
    std::map<GtkWidget*, ScopedConnection> pageTitleConnections_;
    ScopedConnection selectedTitles_;
    ScopedConnection selectedState_;
    // Toasts keep clear of the selected terminal's line being typed on.
    ScopedConnection selectedCursor_;
    ToastArea* toasts_ = nullptr;
    FrameFocus focus_{*this, [this] { focusTerminal(); }};
    FocusRegions regions_{*this, [this] { return focusRegions(); }};
    bool closingAll_ = false;
    bool asking_ = false;
    // The tab whose close question is open; AdwTabView keeps it until it is answered.
    AdwTabPage* askingPage_ = nullptr;
    bool closeConfirmed_ = false;
    // The width the panes were last fitted to.
    int fittedWidth_ = 0;
    // No size was saved: the first tab sizes the window to what it shows.
    bool sizedByFirstTab_ = false;
    // The first tab's terminal keeps the columns it opened with while the window keeps the
    // width it was first given (0 until then).
    bool openingColumnsHeld_ = false;
    // The sidebar's width as the user left it, while a narrow window shows it narrower.
    std::optional<int> sidebarWidthBeforeReveal_;
    int openingWidth_ = 0;
    ScopedConnection fitPending_;
    bool sidebarFolded_ = false;
    // Asked for while folded: shown all the same until the user hides it or there is room.
    bool sidebarRevealed_ = false;

  protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;
};

}  // namespace quorvel
