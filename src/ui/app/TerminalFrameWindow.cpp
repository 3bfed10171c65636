#include "ui/app/TerminalFrameWindow.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/viewport.h>

#include <algorithm>
#include <sstream>

#include "base/Translation.h"
#include "core/app/AppContext.h"
#include "core/tab/Tab.h"
#include "core/tabstate/WindowUIState.h"
#include "core/terminal/TerminalSession.h"
#include "ui/app/ConfirmationDialog.h"
#include "ui/app/HardwareKeyAccelerators.h"
#include "ui/app/MainMenu.h"
#include "ui/app/TabDropGuard.h"
#include "ui/app/TerminalWindowController.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/common/AccessibleName.h"
#include "ui/common/MenuButtonTooltip.h"
#include "ui/common/ToastArea.h"
#include "ui/hosttools/HostInstallFlows.h"
#include "ui/sidebar/SidebarView.h"
#include "ui/terminal/QuorvelTerminalView.h"
#include "ui/terminal/TerminalContainerView.h"

namespace quorvel {

namespace {

constexpr int kDefaultWidth = 1080;
constexpr int kDefaultHeight = 680;
constexpr int kMinimumWidth = 600;
constexpr int kMinimumHeight = 360;
constexpr int kSidebarMinimumWidth = 190;
constexpr int kSidebarDefaultWidth = 230;
constexpr int kSidebarMaximumWidth = 340;
// What a terminal window on the desktop opens with.
constexpr int kFirstWindowColumns = 80;
// The frame's saved size, under the window autosave name.
constexpr const char* kFrameAutosaveKey = "TerminalWindow";

// Help texts end with the menu command's shortcut, as GTK prints it. A click leaves the
// keyboard with the terminal, as a menu command does.
Gtk::Button& toolbarButton(Gtk::Button& button, const char* icon, const char* title,
                           const char* help, const char* action) {
    button.set_icon_name(icon);
    button.set_focus_on_click(false);
    button.set_tooltip_text(std::string(help) + " (" + MainMenu::acceleratorLabel(action) + ")");
    button.set_action_name(action);
    setAccessibleName(button, title);
    // A toggle button says it is not pressed from the start, not only once it was.
    if (auto* toggle = dynamic_cast<Gtk::ToggleButton*>(&button))
        gtk_accessible_update_state(GTK_ACCESSIBLE(toggle->gobj()), GTK_ACCESSIBLE_STATE_PRESSED,
                                    toggle->get_active() ? TRUE : FALSE, -1);
    return button;
}

// The page's own reference to its tab; the tab is deleted with the page.
constexpr const char* kControllerKey = "quorvel-tab";

void giveController(AdwTabPage* page, std::unique_ptr<TerminalWindowController> controller) {
    g_object_set_data_full(G_OBJECT(page), kControllerKey, controller.release(), [](gpointer tab) {
        delete static_cast<TerminalWindowController*>(tab);
    });
}

std::unique_ptr<TerminalWindowController> takeController(AdwTabPage* page) {
    return std::unique_ptr<TerminalWindowController>(static_cast<TerminalWindowController*>(
        g_object_steal_data(G_OBJECT(page), kControllerKey)));
}

}  // namespace

TerminalWindowController* TerminalFrameWindow::controllerOf(AdwTabPage* page) {
    if (!page) return nullptr;
    return static_cast<TerminalWindowController*>(
        g_object_get_data(G_OBJECT(page), kControllerKey));
}

TerminalFrameWindow::TerminalFrameWindow(WindowManager& windowManager)
    : windowManager_(windowManager),
      content_(Gtk::Orientation::VERTICAL, 0),
      hostInfoPopover_(
          [this]() -> TerminalSession* {
              auto* controller = selectedController();
              return controller ? &controller->session() : nullptr;
          },
          [this]() -> Gtk::Widget* {
              auto* controller = selectedController();
              auto* view =
                  controller
                      ? dynamic_cast<QuorvelTerminalView*>(&controller->session().terminalView())
                      : nullptr;
              return view ? &view->widget() : nullptr;
          }) {
    buildLayout();
    buildToolbar();
    addWindowActions();
    addPanelActions();
    addEditActions();
    installKeyMonitor();
    restoreSize();
    property_fullscreened().signal_changed().connect(
        [this] { MainMenu::showFullScreenState(mainMenu_, is_fullscreen()); });
    signal_close_request().connect(sigc::mem_fun(*this, &TerminalFrameWindow::closeRequested),
                                   false);
}

TerminalFrameWindow::~TerminalFrameWindow() {
    // Tabs end the way closing them ends them, not whenever GTK lets their pages go.
    if (tabCount() > 0) closeAllTabs();
    // GTK may hold the window a little longer than the frame, and with it the sidebar, which
    // is bound to the frame's state: it leaves the window now, and goes while that state is
    // still there.
    if (sidebar_) {
        sidebar_->model().detach();
        // The window holds on to its focus widget, which may be in the sidebar.
        unset_focus();
        gtk_paned_set_start_child(body_.gobj(), nullptr);
        sidebar_ = nullptr;
    }
    dropFileBrowser();
    g_signal_handlers_disconnect_by_data(tabView_, this);
}

// The window manager decides whether closing needs a question; the window never closes
// by itself, so that the manager frees it in one place.
bool TerminalFrameWindow::closeRequested() {
    if (asking_) return true;
    if (!closeConfirmed_ && !windowManager_.frameMayClose(*this)) return true;
    saveSize();
    closeAllTabs();
    windowManager_.frameClosed(*this);
    return true;
}

void TerminalFrameWindow::askBeforeClosing(const std::vector<std::string>& work,
                                           std::function<void()> closing) {
    asking_ = true;
    std::string body;
    for (const auto& what : work) body += what + "\n";
    body += _("All terminal sessions in this window will be terminated.");
    ConfirmationDialog::ask(this, _("Close Window?"), body, _("Close"),
                            [this, closing = std::move(closing)](bool close) {
                                asking_ = false;
                                if (!close) return;
                                if (closing) {
                                    closing();
                                    return;
                                }
                                closeConfirmed_ = true;
                                this->close();
                            });
}

std::vector<TerminalWindowController*> TerminalFrameWindow::controllers() const {
    std::vector<TerminalWindowController*> result;
    for (int index = 0; index < tabCount(); ++index) {
        if (auto* controller = controllerOf(adw_tab_view_get_nth_page(tabView_, index)))
            result.push_back(controller);
    }
    return result;
}

void TerminalFrameWindow::buildLayout() {
    tabView_ = ADW_TAB_VIEW(adw_tab_view_new());
    tabBar_ = ADW_TAB_BAR(adw_tab_bar_new());
    adw_tab_bar_set_view(tabBar_, tabView_);
    adw_tab_bar_set_autohide(tabBar_, TRUE);
    tabBarNames_ = std::make_unique<TabBarNames>(tabBar_, tabView_);
    TabDropGuard::install();
    auto* view = Glib::wrap(GTK_WIDGET(tabView_));
    view->set_vexpand(true);
    view->set_hexpand(true);
    // The least size is the window's: a sidebar shown over a narrow window takes its room
    // from the tab, never makes the window wider.
    body_.set_size_request(kMinimumWidth, kMinimumHeight);
    // Extra width goes to the terminal; the sidebar keeps its width within its limits.
    body_.set_end_child(*view);
    body_.set_resize_end_child(true);
    body_.set_shrink_end_child(false);
    body_.set_position(kSidebarDefaultWidth);
    body_.property_position().signal_changed().connect([this] {
        if (body_.get_position() > kSidebarMaximumWidth) body_.set_position(kSidebarMaximumWidth);
    });
    // F8 gives the divider the keyboard; a screen reader says what it moves.
    setAccessibleName(body_, _("Resize sidebar"));
    content_.append(*Glib::wrap(GTK_WIDGET(tabBar_)));
    // Toasts (the sidebar's Undo) show over the whole body, not only over the sidebar.
    toasts_ = Gtk::make_managed<ToastArea>([this] {
        auto* controller = selectedController();
        auto* view = controller
                         ? dynamic_cast<QuorvelTerminalView*>(&controller->session().terminalView())
                         : nullptr;
        return view && view->cursorInLowerHalf();
    });
    toasts_->set_child(body_);
    content_.append(*toasts_);
    set_child(content_);
    set_titlebar(headerBar_);

    g_signal_connect(tabView_, "notify::selected-page", G_CALLBACK(onSelectedPage), this);
    g_signal_connect(tabView_, "page-attached", G_CALLBACK(onPageAttached), this);
    g_signal_connect(tabView_, "page-detached", G_CALLBACK(onPageDetached), this);
    g_signal_connect(tabView_, "close-page", G_CALLBACK(onClosePage), this);
    g_signal_connect(tabView_, "create-window", G_CALLBACK(onCreateWindow), this);
}

// One sidebar for the frame, bound to the selected tab's state: a tab costs no sidebar
// widgets of its own. Built with the first tab, once that tab's child is on its way.
SidebarView& TerminalFrameWindow::sidebar() {
    if (sidebar_) return *sidebar_;
    sidebar_ = Gtk::make_managed<SidebarView>(
        windowManager_.sidebarLibrary(), idleState_,
        [this](const std::shared_ptr<SSHHost>& host) { windowManager_.openTab(host); },
        [this](const std::string& text) {
            if (auto* controller = selectedController()) controller->rootView().insertSnippet(text);
        });
    body_.set_start_child(*sidebar_);
    body_.set_resize_start_child(false);
    body_.set_shrink_start_child(false);
    return *sidebar_;
}

// One file-browser panel for the frame, as with the sidebar: a tab costs no panel widgets of
// its own, and only the shown tab's browser lists and measures.
FileBrowserView* TerminalFrameWindow::lendFileBrowser(TerminalWindowRootView& tab,
                                                      FileBrowserPanes::Binding binding) {
    auto* selected = selectedController();
    if (!selected || &selected->rootView() != &tab) return nullptr;
    if (!fileBrowser_) {
        fileBrowser_ = std::make_unique<FileBrowserView>(
            std::move(binding.model), std::move(binding.session), std::move(binding.actions));
        fileBrowser_->set_hexpand(false);
    } else {
        fileBrowser_->bind(std::move(binding.model), std::move(binding.session),
                           std::move(binding.actions));
    }
    return fileBrowser_.get();
}

// The panel may sit in a tab that outlives the frame, and it holds its tab's browser.
void TerminalFrameWindow::dropFileBrowser() {
    if (!fileBrowser_) return;
    if (auto* holder = dynamic_cast<Gtk::Viewport*>(fileBrowser_->get_parent()))
        holder->unset_child();
    fileBrowser_.reset();
}

// The sidebar and the divider's line beside it.
int TerminalFrameWindow::sidebarColumnWidth() const {
    constexpr int kDividerWidth = 1;
    return std::clamp(body_.get_position(), kSidebarMinimumWidth, kSidebarMaximumWidth) +
           kDividerWidth;
}

void TerminalFrameWindow::buildToolbar() {
    // A button that shows a panel is a toggle button: it is pressed while the panel shows, and
    // a screen reader says so.
    auto* sidebar = Gtk::make_managed<Gtk::ToggleButton>();
    headerBar_.pack_start(toolbarButton(*sidebar, "sidebar-show-symbolic", _("Hosts & Snippets"),
                                        _("Show or hide the Hosts & Snippets sidebar"),
                                        "win.toggle-sidebar"));
    hostInfoButton_.set_icon_name("power-profile-balanced-symbolic");
    setMenuButtonTooltip(hostInfoButton_,
                         compose(_("Host status: OS, updates, uptime, disk, memory, CPU, "
                                   "network (%1)"),
                                 {MainMenu::acceleratorLabel("win.host-info")}));
    gtk_accessible_update_property(GTK_ACCESSIBLE(hostInfoButton_.gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_LABEL, _("Host Info"), -1);
    hostInfoButton_.set_focus_on_click(false);
    hostInfoButton_.set_popover(hostInfoPopover_);
    hostInfoPopover_.signal_closed().connect([this] { focusTerminal(); });
    headerBar_.pack_start(hostInfoButton_);

    // The primary menu, GNOME's place for the menus, at the end of the header bar.
    mainMenuButton_.set_icon_name("open-menu-symbolic");
    mainMenuButton_.set_menu_model(mainMenu_);
    mainMenuButton_.get_popover()->signal_closed().connect([this] { focus_.menuClosed(); });
    mainMenuButton_.set_primary(true);
    mainMenuButton_.set_focus_on_click(false);
    setMenuButtonTooltip(mainMenuButton_, MainMenu::buttonHelp());
    gtk_accessible_update_property(GTK_ACCESSIBLE(mainMenuButton_.gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_LABEL, _("Main Menu"), -1);
    headerBar_.pack_end(mainMenuButton_);

    struct EndItem {
        bool toggle;  // shows a panel
        const char* icon;
        const char* title;
        const char* help;
        const char* action;
    };
    // pack_end puts the first item rightmost, so the default items go in reverse.
    static constexpr EndItem kEndItems[] = {
        {true, "help-about-symbolic", N_("File Info"), N_("Show info for the selected file"),
         "win.toggle-file-info"},
        {true, "folder-symbolic", N_("Files"), N_("Show the file browser"),
         "win.toggle-file-browser"},
        {true, "chat-message-new-symbolic", N_("AI Assistant"),
         N_("AI assistant — runs commands on this host"), "win.toggle-assistant"},
        {false, "dialog-password-symbolic", N_("Fill Credentials"),
         N_("Type a saved user name or password into the terminal"), "win.fill-credentials"},
    };
    for (const auto& item : kEndItems) {
        auto* button =
            item.toggle ? Gtk::make_managed<Gtk::ToggleButton>() : Gtk::make_managed<Gtk::Button>();
        headerBar_.pack_end(
            toolbarButton(*button, item.icon, _(item.title), _(item.help), item.action));
    }
}

void TerminalFrameWindow::addWindowActions() {
    // Sheets and alerts over the window give the keyboard back to the terminal when they close.
    add_action("focus-terminal", [this] { focusTerminal(); });
    add_action("close-tab", [this] { closeSelectedTab(); });
    add_action("minimize", [this] { minimize(); });
    add_action("zoom", [this] { is_maximized() ? unmaximize() : maximize(); });
    add_action("fullscreen", [this] { is_fullscreen() ? unfullscreen() : fullscreen(); });
}

void TerminalFrameWindow::addPanelActions() {
    add_action("fill-credentials",
               [this] { withSelected([](auto& c) { c.uiState().fillCredentials(); }); });
    add_action("install-ssh-key", [this] {
        if (auto* controller = selectedController())
            HostInstallFlows::installSSHKey(*this, windowManager_.application(),
                                            controller->tab().sharedSession());
    });
    add_action("install-shell-integration", [this] {
        if (auto* controller = selectedController())
            HostInstallFlows::installShellIntegration(*this, windowManager_.application(),
                                                      controller->tab().sharedSession());
    });
    add_action("new-host", [this] { withSelected([](auto& c) { c.uiState().newHostEntry(); }); });
    add_action("new-group", [this] { withSelected([](auto& c) { c.uiState().newGroupEntry(); }); });
    add_action("new-snippet",
               [this] { withSelected([](auto& c) { c.uiState().newSnippetEntry(); }); });
    // Choosing a list is choosing to work in it: the keyboard goes along, and a narrow window
    // shows the sidebar over it.
    add_action("select-hosts", [this] {
        revealFoldedSidebar();
        withSelected([](auto& c) { c.uiState().selectHostsTab(); });
        if (selectedController()) sidebar().focusList();
    });
    add_action("select-snippets", [this] {
        revealFoldedSidebar();
        withSelected([](auto& c) { c.uiState().selectSnippetsTab(); });
        if (selectedController()) sidebar().focusList();
    });
    add_action("focus-sidebar-filter",
               [this] { withSelected([](auto& c) { c.uiState().focusSidebarFilter(); }); });
    sidebarAction_ = add_action_bool("toggle-sidebar", [this] { toggleSidebar(); });
    add_action("host-info", [this] { openHostInfo(); });
    // F6 and Shift+F6, and a part that hands the keyboard on at its end.
    add_action("focus-next-region", [this] { regions_.move(1); });
    add_action("focus-previous-region", [this] { regions_.move(-1); });
    assistantAction_ = add_action_bool("toggle-assistant", [this] {
        withSelected([](auto& c) { c.uiState().toggleAssistant(); });
    });
    fileBrowserAction_ = add_action_bool(
        "toggle-file-browser", [this] { togglePane(WindowUIState::Field::showFileBrowser); });
    fileInfoAction_ = add_action_bool("toggle-file-info",
                                      [this] { togglePane(WindowUIState::Field::showFileInfo); });
}

// Copy, paste and selection go to the focused widget: the terminal's own clipboard calls,
// or the text widget's built-in actions.
void TerminalFrameWindow::addEditActions() {
    struct Edit {
        const char* action;
        const char* widgetAction;
        void (*terminalCommand)(QuorvelTerminalView&);
    };
    static constexpr Edit kEdits[] = {
        {"cut", "clipboard.cut", nullptr},
        {"copy", "clipboard.copy", [](QuorvelTerminalView& v) { v.copyToClipboard(); }},
        {"paste", "clipboard.paste", [](QuorvelTerminalView& v) { v.pasteFromClipboard(); }},
        {"select-all", "selection.select-all", [](QuorvelTerminalView& v) { v.selectAll(); }},
    };
    for (const auto& edit : kEdits) {
        auto action = add_action(edit.action, [this, edit] {
            GtkWidget* target = focus_.editTarget();
            if (!target) return;
            if (auto* terminal = QuorvelTerminalView::fromWidget(target)) {
                if (edit.terminalCommand) edit.terminalCommand(*terminal);
                return;
            }
            gtk_widget_activate_action(target, edit.widgetAction, nullptr);
        });
        if (!edit.terminalCommand) cutAction_ = action;
    }
    // A terminal's text cannot be cut: Cut is insensitive while a terminal has the keyboard.
    property_focus_widget().signal_changed().connect([this] {
        GtkWidget* target = focus_.editTarget();
        cutAction_->set_enabled(target && !QuorvelTerminalView::fromWidget(target));
    });
}

void TerminalFrameWindow::installKeyMonitor() {
    // The tab keys of the GNOME terminals stay with the tabs; the rest belong to the terminal.
    adw_tab_view_set_shortcuts(
        tabView_, static_cast<AdwTabViewShortcuts>(ADW_TAB_VIEW_SHORTCUT_CONTROL_PAGE_UP |
                                                   ADW_TAB_VIEW_SHORTCUT_CONTROL_PAGE_DOWN |
                                                   ADW_TAB_VIEW_SHORTCUT_CONTROL_SHIFT_PAGE_UP |
                                                   ADW_TAB_VIEW_SHORTCUT_CONTROL_SHIFT_PAGE_DOWN |
                                                   ADW_TAB_VIEW_SHORTCUT_ALT_DIGITS));
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this, controller = keys.get()](guint keyval, guint keycode, Gdk::ModifierType state) {
            return keyPressed(*controller, keyval, keycode, state);
        },
        false);
    add_controller(keys);
}

bool TerminalFrameWindow::keyPressed(Gtk::EventControllerKey& keys, guint keyval, guint keycode,
                                     Gdk::ModifierType state) {
    const auto mods = static_cast<GdkModifierType>(state);
    if (auto action = HardwareKeyAccelerators::actionFor(get_display()->gobj(), keycode, mods,
                                                         static_cast<int>(keys.get_group()))) {
        activate_action(*action);
        return true;
    }
    // GTK's window opens the primary menu on F10; terminal programs (htop, mc) need the key.
    auto* focus = get_focus();
    constexpr auto kChordMask = static_cast<GdkModifierType>(GDK_SHIFT_MASK | GDK_CONTROL_MASK |
                                                             GDK_ALT_MASK | GDK_SUPER_MASK);
    if (keyval == GDK_KEY_F10 && (mods & kChordMask) == 0 && focus &&
        QuorvelTerminalView::fromWidget(focus->gobj())) {
        keys.forward(*focus);
        return true;
    }
    static const auto kOpenMenus = [] {
        std::pair<guint, GdkModifierType> key{};
        gtk_accelerator_parse(MainMenu::kOpenMenuAccelerator, &key.first, &key.second);
        return key;
    }();
    // F6 goes round the window's parts, as in other GNOME programs: the way out of the
    // terminal, which keeps Tab for the shell.
    if (keyval == GDK_KEY_F6 && (mods & kChordMask & ~GDK_SHIFT_MASK) == 0) {
        // Taken here, before GTK's own keys would show where the keyboard went.
        set_focus_visible(true);
        regions_.move((mods & GDK_SHIFT_MASK) ? -1 : 1);
        return true;
    }
    if (keyval == kOpenMenus.first && (mods & kChordMask) == kOpenMenus.second) {
        // With the keyboard in it, as F10 opens it in other GTK programs.
        mainMenuButton_.popup();
        return true;
    }
    return QuorvelTerminalView::handleKeyDown(*this, keyval, state);
}

void TerminalFrameWindow::restoreSize() {
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    sizedByFirstTab_ = true;
    if (auto saved = windowManager_.context().defaults().string(kFrameAutosaveKey)) {
        std::istringstream in(*saved);
        int w = 0;
        int h = 0;
        if (in >> w >> h && w >= kMinimumWidth && h >= kMinimumHeight) {
            width = w;
            height = h;
            sizedByFirstTab_ = false;
        }
    }
    set_default_size(width, height);
}

// The default size, not the allocation: the allocation leaves out the window's decorations
// and would shrink the window at every start.
void TerminalFrameWindow::saveSize() {
    if (is_maximized() || is_fullscreen()) return;
    int width = 0;
    int height = 0;
    get_default_size(width, height);
    if (width <= 0 || height <= 0) return;
    windowManager_.context().defaults().setString(
        kFrameAutosaveKey, std::to_string(width) + " " + std::to_string(height));
}

TerminalWindowController& TerminalFrameWindow::addTab(
    std::unique_ptr<TerminalWindowController> controller, TerminalWindowController* after) {
    auto& tab = *controller;
    if (tabCount() == 0) fitFirstTab(tab);
    // The child starts before the page is laid out and drawn, on the grid the page will have.
    auto [width, height] = expectedTerminalSize(tab);
    tab.rootView().terminalContainer().startAtSize(width, height);
    auto* content = GTK_WIDGET(tab.rootView().gobj());
    AdwTabPage* anchor = nullptr;
    if (after) anchor = adw_tab_view_get_page(tabView_, GTK_WIDGET(after->rootView().gobj()));
    AdwTabPage* page =
        anchor ? adw_tab_view_insert(tabView_, content,
                                     adw_tab_view_get_page_position(tabView_, anchor) + 1)
               : adw_tab_view_append(tabView_, content);
    // The view announced the page before it could hold its tab: what follows the tab starts
    // now.
    giveController(page, std::move(controller));
    pageAttached(page);
    if (adw_tab_view_get_selected_page(tabView_) == page)
        bindSelectedPage();
    else
        adw_tab_view_set_selected_page(tabView_, page);
    // Whatever opened it (a key, the sidebar, a link), the new tab is typed into at once; the
    // tab view would hand the keyboard to its first focusable widget, or leave it behind.
    focusTerminal();
    return tab;
}

namespace {

int naturalSize(GtkWidget* widget, Gtk::Orientation orientation) {
    int minimum = 0;
    int natural = 0;
    gtk_widget_measure(widget, static_cast<GtkOrientation>(orientation), -1, &minimum, &natural,
                       nullptr, nullptr);
    return natural;
}

bool showsSidebar(TerminalWindowController& controller) {
    return controller.uiState().sidebarVisibility() != SidebarVisibility::detailOnly;
}

}  // namespace

// With no size of the user's, the first tab's terminal gets the columns a terminal window
// opens with, beside the panes the tab shows. No window, saved or new, is larger than the
// screen's work area.
void TerminalFrameWindow::fitFirstTab(TerminalWindowController& tab) {
    int width = 0;
    int height = 0;
    get_default_size(width, height);
    if (std::exchange(sizedByFirstTab_, false)) {
        auto& root = tab.rootView();
        const int frameWidth = width - contentSize().first;
        const int sidebarWidth = showsSidebar(tab) ? sidebarColumnWidth() : 0;
        width =
            std::max(width, frameWidth + sidebarWidth + root.terminalWidthFor(kFirstWindowColumns) +
                                root.sidePanesWidth());
        // On a screen too narrow for all of it at their widths, the panes give way first.
        root.setOpeningColumns(kFirstWindowColumns);
        openingColumnsHeld_ = true;
    }
    if (auto area = workArea()) {
        width = std::min(width, area->get_width());
        height = std::min(height, area->get_height());
    }
    set_default_size(width, height);
}

// The part of the window's monitor that panels and docks leave free; on Wayland, where no
// client learns it, the monitor's whole area.
std::optional<Gdk::Rectangle> TerminalFrameWindow::workArea() {
    if (!get_realized()) Gtk::Widget::realize();
    auto surface = get_surface();
    GdkMonitor* monitor =
        surface ? gdk_display_get_monitor_at_surface(get_display()->gobj(), surface->gobj())
                : nullptr;
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_MONITOR(monitor)) {
        gdk_x11_monitor_get_workarea(monitor, &area);
        return Gdk::Rectangle(&area);
    }
#endif
    gdk_monitor_get_geometry(monitor, &area);
    return Gdk::Rectangle(&area);
}

// A new tab's terminal gets the place of the selected one, less the tab bar that a second tab
// brings; in a new frame, what the frame's default size leaves beside the sidebar and below
// the header bar.
std::pair<int, int> TerminalFrameWindow::expectedTerminalSize(TerminalWindowController& tab) {
    const int sidebarWidth = sidebarColumnWidth();
    const int tabSidebar = showsSidebar(tab) ? sidebarWidth : 0;
    const int tabPanes = tab.rootView().sidePanesWidth();
    if (auto* current = selectedController()) {
        auto& container = current->rootView().terminalContainer();
        if (container.get_width() > 0)
            return {container.get_width() + (showsSidebar(*current) ? sidebarWidth : 0) +
                        current->rootView().sidePanesWidth() - tabSidebar - tabPanes,
                    container.get_height() - hiddenTabBarHeight()};
    }
    auto [width, height] = contentSize();
    return {width - tabSidebar - tabPanes, height};
}

// The default size less the window's frame and the header bar.
std::pair<int, int> TerminalFrameWindow::contentSize() {
    int width = 0;
    int height = 0;
    get_default_size(width, height);
    // Realized now rather than when presented, so that the header bar and the window's frame
    // are there to be measured.
    if (!get_realized()) Gtk::Widget::realize();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkBorder padding{};
    GtkBorder border{};
    auto* style = gtk_widget_get_style_context(GTK_WIDGET(gobj()));
    gtk_style_context_get_padding(style, &padding);
    gtk_style_context_get_border(style, &border);
    G_GNUC_END_IGNORE_DEPRECATIONS
    width -= padding.left + padding.right + border.left + border.right;
    height -= padding.top + padding.bottom + border.top + border.bottom;
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        if (child == &headerBar_) height -= naturalSize(child->gobj(), Gtk::Orientation::VERTICAL);
    return {width, height};
}

// The tab bar hides while the frame has one tab, behind a revealer whose content keeps its
// height.
int TerminalFrameWindow::hiddenTabBarHeight() const {
    if (adw_tab_bar_get_tabs_revealed(tabBar_)) return 0;
    GtkWidget* revealer = gtk_widget_get_first_child(GTK_WIDGET(tabBar_));
    GtkWidget* bar = revealer ? gtk_widget_get_first_child(revealer) : nullptr;
    return bar ? naturalSize(bar, Gtk::Orientation::VERTICAL) : 0;
}

TerminalWindowController* TerminalFrameWindow::selectedController() const {
    return controllerOf(adw_tab_view_get_selected_page(tabView_));
}

int TerminalFrameWindow::tabCount() const { return adw_tab_view_get_n_pages(tabView_); }

void TerminalFrameWindow::closeAllTabs() {
    closingAll_ = true;
    // A tab still waiting for its answer closes with the others.
    if (askingPage_) finishClosingPage(askingPage_, true);
    while (adw_tab_view_get_n_pages(tabView_) > 0) {
        adw_tab_view_close_page(tabView_, adw_tab_view_get_nth_page(tabView_, 0));
    }
    closingAll_ = false;
}

void TerminalFrameWindow::closeSelectedTab() {
    // The last tab takes the window with it, so it asks what closing the window asks.
    if (tabCount() == 1) {
        close();
        return;
    }
    if (AdwTabPage* page = adw_tab_view_get_selected_page(tabView_))
        adw_tab_view_close_page(tabView_, page);
}

void TerminalFrameWindow::focusTerminal() {
    if (auto* controller = selectedController()) controller->rootView().focusTerminal();
}

void TerminalFrameWindow::withSelected(void (*command)(TerminalWindowController&)) {
    if (auto* controller = selectedController()) command(*controller);
}

void TerminalFrameWindow::bindSelectedPage() {
    // The open panel belongs to the tab that was selected.
    hostInfoPopover_.popdown();
    selectedTitles_.disconnect();
    selectedState_.disconnect();
    selectedCursor_.disconnect();
    if (auto* controller = selectedController()) {
        if (auto* view = dynamic_cast<QuorvelTerminalView*>(&controller->session().terminalView()))
            selectedCursor_ = view->signal_cursor_moved().connect([this] { toasts_->place(); });
        selectedTitles_ = controller->signal_titles_changed().connect(
            sigc::mem_fun(*this, &TerminalFrameWindow::applyWindowTitle));
        selectedState_ = controller->uiState().signal_changed().connect(
            [this](WindowUIState::Field field) { selectedStateChanged(field); });
    }
    sidebar().bind(selectedController() ? selectedController()->uiState() : idleState_);
    if (auto* controller = selectedController()) controller->rootView().fileBrowserPanes().apply();
    applyWindowTitle();
    applyPanelStates();
    // The filter field of the tab left behind may have had the focus.
    if (auto* controller = selectedController(); controller && !get_focus())
        controller->rootView().focusTerminal();
}

void TerminalFrameWindow::applyWindowTitle() {
    auto* controller = selectedController();
    set_title(controller ? controller->windowTitle() : "Quorvel");
}

void TerminalFrameWindow::selectedStateChanged(WindowUIState::Field field) {
    using Field = WindowUIState::Field;
    auto* controller = selectedController();
    // What asks for the sidebar shows it over a narrow window too; a pane asked for there
    // takes the sidebar's place again, and a file browser File Info's.
    if (field == Field::sidebarFilterFocusToken || field == Field::sidebarTab)
        revealFoldedSidebar();
    if (controller &&
        ((field == Field::showFileBrowser && controller->uiState().showFileBrowser()) ||
         (field == Field::showFileInfo && controller->uiState().showFileInfo())))
        showAskedPane(field);
    applyPanelStates();
}

// A pane asked for in a narrow window shows in the place of the folded sidebar shown over it,
// and the file browser in File Info's.
void TerminalFrameWindow::showAskedPane(WindowUIState::Field pane) {
    auto* controller = selectedController();
    if (!controller) return;
    sidebarRevealed_ = false;
    fitPanes();
    if (pane == WindowUIState::Field::showFileBrowser && controller->rootView().browserFolded())
        controller->uiState().setShowFileInfo(false);
}

// The toolbar's toggle and the menu's check say whether the pane shows; for a pane that is
// asked for but folded away, they bring it, as asking for it again does.
void TerminalFrameWindow::togglePane(WindowUIState::Field pane) {
    auto* controller = selectedController();
    if (!controller) return;
    auto& state = controller->uiState();
    auto& root = controller->rootView();
    using Field = WindowUIState::Field;
    if (pane == Field::showFileBrowser) {
        if (state.showFileBrowser() && root.browserFolded())
            showAskedPane(pane);
        else
            state.toggleFileBrowser();
    } else {
        if (state.showFileInfo() && root.fileInfoFolded())
            showAskedPane(pane);
        else
            state.toggleFileInfo();
    }
    applyPanelStates();
}

void TerminalFrameWindow::revealFoldedSidebar() {
    if (!sidebarFolded_ || sidebarRevealed_) return;
    sidebarRevealed_ = true;
    fitPanes();
}

void TerminalFrameWindow::openHostInfo() {
    if (selectedController()) hostInfoButton_.popup();
}

// The window's parts in the order F6 visits them; the selected tab's panes are its own.
std::array<FocusRegions::Region, FocusRegions::kCount> TerminalFrameWindow::focusRegions() {
    std::array<FocusRegions::Region, FocusRegions::kCount> regions;
    regions[0].area = &headerBar_;
    if (sidebar_ && sidebar_->get_visible())
        regions[1] = {sidebar_, [this] { sidebar().focusList(); }};
    if (auto* tab = selectedController()) {
        auto& root = tab->rootView();
        regions[2] = {&root.terminalContainer(), [this] { focusTerminal(); }};
        regions[3].area = &root.assistantPlace();
        regions[4] = {&root.fileBrowserPlace(), [&root] {
                          if (auto* browser = root.fileBrowserView()) browser->focusTable();
                      }};
        regions[5].area = &root.fileInfoPlace();
    }
    return regions;
}

// The button shows the sidebar whenever it does not show, over a narrow window too, and hides
// it otherwise; hidden over a narrow window, the sidebar is still wanted once there is room.
void TerminalFrameWindow::toggleSidebar() {
    auto* controller = selectedController();
    if (!controller) return;
    auto& state = controller->uiState();
    if (sidebarFolded_ && showsSidebar(*controller)) {
        sidebarRevealed_ = !sidebarRevealed_;
        fitPanes();
        return;
    }
    state.toggleHostsSidebar();
    if (showsSidebar(*controller) && sidebarFolded_) revealFoldedSidebar();
}

// Below the width the selected tab needs, panes give way as GNOME's adaptive sidebars do:
// first the sidebar, then the file browser beside File Info. Each comes back with the room.
void TerminalFrameWindow::fitPanes() {
    auto* controller = selectedController();
    const bool wanted = controller && showsSidebar(*controller);
    if (!controller) {
        sidebar().set_visible(false);
        if (sidebarAction_) sidebarAction_->set_state(Glib::Variant<bool>::create(false));
        showPaneStates(nullptr, 0);
        return;
    }
    int width = get_width();
    if (width <= 0) {
        int height = 0;
        get_default_size(width, height);
    }
    fittedWidth_ = width;
    auto& root = controller->rootView();
    // Folded by the width the user gave the sidebar, not the one it has while shown anyway.
    const int userSidebarWidth =
        sidebarColumnWidth() +
        (sidebarWidthBeforeReveal_ ? *sidebarWidthBeforeReveal_ - body_.get_position() : 0);
    sidebarFolded_ = wanted && width - userSidebarWidth < root.neededWidth(true);
    if (!sidebarFolded_) sidebarRevealed_ = false;
    const bool shown = wanted && (!sidebarFolded_ || sidebarRevealed_);
    sidebar().set_visible(shown);
    if (sidebarAction_) sidebarAction_->set_state(Glib::Variant<bool>::create(shown));
    fitRevealedSidebar(shown && sidebarFolded_, width - root.neededWidth(false));
    root.setNarrow(sidebarFolded_);
    // A sidebar shown over a narrow window takes the place of the panes beside the terminal.
    root.fitPanes(width - (shown ? sidebarColumnWidth() : 0));
    showPaneStates(&root, width);
}

// A pane folded away in a narrow window does not show: its button is not pressed. In a
// window with no room for it at all, its button is insensitive.
void TerminalFrameWindow::showPaneStates(TerminalWindowRootView* root, int width) {
    if (!fileBrowserAction_ || !fileInfoAction_) return;
    fileBrowserAction_->set_state(Glib::Variant<bool>::create(root && root->showsFileBrowser()));
    fileInfoAction_->set_state(Glib::Variant<bool>::create(root && root->showsFileInfo()));
    fileBrowserAction_->set_enabled(root && root->fileBrowserFits(width));
    fileInfoAction_->set_enabled(root && root->fileInfoFits(width));
}

// A sidebar shown over a narrow window is no wider than leaves the terminal its columns, down
// to its least width; it has the user's width back once the window has room.
void TerminalFrameWindow::fitRevealedSidebar(bool revealed, int room) {
    constexpr int kDividerWidth = 1;
    if (!revealed) {
        if (sidebarWidthBeforeReveal_)
            body_.set_position(*std::exchange(sidebarWidthBeforeReveal_, std::nullopt));
        return;
    }
    const int fitting = std::max(room - kDividerWidth, kSidebarMinimumWidth);
    if (body_.get_position() <= fitting) return;
    if (!sidebarWidthBeforeReveal_) sidebarWidthBeforeReveal_ = body_.get_position();
    body_.set_position(fitting);
}

void TerminalFrameWindow::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::ApplicationWindow::size_allocate_vfunc(width, height, baseline);
    if (openingColumnsHeld_ && openingWidth_ == 0) openingWidth_ = width;
    // Letting the opening columns go, or showing or hiding a pane, here would change the
    // layout being made, and GTK would lay the window out no more: it waits a turn.
    const bool releasing = openingColumnsHeld_ && width != openingWidth_;
    if ((releasing || get_width() != fittedWidth_) && !fitPending_.connected())
        fitPending_ = Glib::signal_idle().connect([this] {
            releaseOpeningColumns();
            fitPanes();
            return false;
        });
}

// The first tab's terminal keeps its opening columns until the window takes another width.
void TerminalFrameWindow::releaseOpeningColumns() {
    if (!openingColumnsHeld_ || openingWidth_ == 0 || get_width() == openingWidth_) return;
    openingColumnsHeld_ = false;
    for (int i = 0; i < tabCount(); ++i)
        if (auto* tab = controllerOf(adw_tab_view_get_nth_page(tabView_, i)))
            tab->rootView().setOpeningColumns(0);
}

void TerminalFrameWindow::applyPanelStates() {
    auto* controller = selectedController();
    fitPanes();
    auto flag = [controller](bool (WindowUIState::*read)() const) {
        return Glib::Variant<bool>::create(controller && (controller->uiState().*read)());
    };
    assistantAction_->set_state(flag(&WindowUIState::showAssistant));
}

void TerminalFrameWindow::pageAttached(AdwTabPage* page) {
    GtkWidget* content = adw_tab_page_get_child(page);
    auto* controller = controllerOf(page);
    if (!controller) return;
    adw_tab_page_set_title(page, controller->tabTitle().c_str());
    pageTitleConnections_[content] =
        controller->signal_titles_changed().connect([this, content, controller] {
            if (AdwTabPage* p = adw_tab_view_get_page(tabView_, content))
                adw_tab_page_set_title(p, controller->tabTitle().c_str());
        });
}

void TerminalFrameWindow::pageDetached(AdwTabPage* page) {
    GtkWidget* content = adw_tab_page_get_child(page);
    if (auto it = pageTitleConnections_.find(content); it != pageTitleConnections_.end()) {
        it->second.disconnect();
        pageTitleConnections_.erase(it);
    }
    // The sidebar must not stay bound to a tab that leaves, nor the file browser's panel.
    bindSelectedPage();
    if (adw_tab_view_get_n_pages(tabView_) == 0) dropFileBrowser();
    // A frame whose last tab closed or was dragged away goes with it.
    if (adw_tab_view_get_n_pages(tabView_) == 0 && !closingAll_) close();
}

// A tab whose session still does work asks first, as closing its window would; closing the
// whole window has asked already.
bool TerminalFrameWindow::closePage(AdwTabPage* page) {
    auto* controller = controllerOf(page);
    auto work = closingAll_ || !controller ? std::nullopt : controller->workClosingEnds();
    if (!work) {
        finishClosingPage(page, true);
        return true;
    }
    askingPage_ = page;
    // The view keeps the page until the answer finishes its closing.
    ConfirmationDialog::ask(
        this, _("Close Tab?"),
        *work + "\n" + _("The terminal session in this tab will be terminated."), _("Close"),
        [this, page](bool close) {
            // Closing the whole window may have closed the tab already.
            if (askingPage_ == page) finishClosingPage(page, close);
        });
    return true;
}

void TerminalFrameWindow::finishClosingPage(AdwTabPage* page, bool close) {
    if (askingPage_ == page) askingPage_ = nullptr;
    const bool shown = adw_tab_view_get_selected_page(tabView_) == page;
    // The page lets its tab go here rather than whenever GTK drops the page (the tab bar
    // may keep it for its animation): the tab has ended when the page has left.
    std::unique_ptr<TerminalWindowController> closing;
    if (close) {
        closing = takeController(page);
        if (closing) closing->windowWillClose();
    }
    adw_tab_view_close_page_finish(tabView_, page, close);
    closing.reset();
    // The tab shown in its place takes the keyboard in its terminal, not in whatever widget
    // the tab view finds first.
    if (close && shown && !closingAll_) focusTerminal();
}

void TerminalFrameWindow::onSelectedPage(GObject*, GParamSpec*, gpointer self) {
    static_cast<TerminalFrameWindow*>(self)->bindSelectedPage();
}

void TerminalFrameWindow::onPageAttached(AdwTabView*, AdwTabPage* page, int, gpointer self) {
    static_cast<TerminalFrameWindow*>(self)->pageAttached(page);
}

void TerminalFrameWindow::onPageDetached(AdwTabView*, AdwTabPage* page, int, gpointer self) {
    static_cast<TerminalFrameWindow*>(self)->pageDetached(page);
}

gboolean TerminalFrameWindow::onClosePage(AdwTabView*, AdwTabPage* page, gpointer self) {
    return static_cast<TerminalFrameWindow*>(self)->closePage(page) ? GDK_EVENT_STOP
                                                                    : GDK_EVENT_PROPAGATE;
}

// A tab dragged out of its frame opens in a new one.
AdwTabView* TerminalFrameWindow::onCreateWindow(AdwTabView*, gpointer self) {
    auto& frame = static_cast<TerminalFrameWindow*>(self)->windowManager_.makeFrame();
    frame.present();
    return frame.tabView();
}

}  // namespace quorvel
