#pragma once

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <memory>
#include <string>

#include "base/ScopedConnection.h"
#include "core/tabstate/WindowUIState.h"

namespace quorvel {

class PasswordSheetHost;
class AssistantPanelView;
class FileBrowserModel;
class FileBrowserPanes;
class FileBrowserView;
class SSHHost;
class Tab;
class TerminalContainerView;
class TerminalSession;
class WindowManager;

// The whole content of one tab: the terminal with the assistant place below it, the
// file-browser pane and the information column. Each place shows while its flag in the
// window state says so; the panels that fill them come with their subsystems. The sidebar
// column belongs to the frame, which shows it for the selected tab.
class TerminalWindowRootView : public Gtk::Box {
  public:
    TerminalWindowRootView(Tab& tab, WindowManager& windowManager);
    ~TerminalWindowRootView() override;

    // The sidebar's action on this tab.
    void insertSnippet(const std::string& text);
    // Gives the keyboard focus to the terminal, once it is in a window.
    void focusTerminal();

    // The session's file browser, made the first time a panel needs it.
    const std::shared_ptr<FileBrowserModel>& fileBrowserModel();
    // The width the panes beside the terminal take, as laid out once shown.
    int sidePanesWidth();
    // The least width in which the terminal keeps its 60 columns beside the shown panes (the
    // file browser at its smallest, File Info at its usual width); the file browser counts
    // only when withBrowser.
    int neededWidth(bool withBrowser);
    // The width of a terminal column that shows this many columns of the terminal's font.
    int terminalWidthFor(int columns);
    // Folds the panes beside the terminal that the width given to the tab cannot hold beside
    // its 60 columns: the file browser first (beside File Info, or a sidebar shown over a
    // narrow window), then File Info. A folded pane keeps its flag and comes back with room.
    void fitPanes(int width);
    // Whether the pane has room at all in this width beside the terminal's 60 columns.
    bool fileBrowserFits(int width);
    bool fileInfoFits(int width);
    bool browserFolded() const { return browserFolded_; }
    bool fileInfoFolded() const { return fileInfoFolded_; }
    // Whether the pane shows: asked for and not folded.
    bool showsFileBrowser() const { return uiState_.showFileBrowser() && !browserFolded_; }
    bool showsFileInfo() const { return uiState_.showFileInfo() && !fileInfoFolded_; }
    // In a narrow window the terminal keeps its 60 columns rather than its opening ones.
    void setNarrow(bool narrow);
    // The columns the terminal keeps before the panes beside it grow, in a window at the
    // size it opened at; 0 once that size is gone.
    void setOpeningColumns(int columns);
    // The file-browser panel, once it has been shown.
    FileBrowserView* fileBrowserView();
    FileBrowserPanes& fileBrowserPanes() { return *fileBrowserPanes_; }

    Gtk::Box& assistantPlace() { return assistantPlace_; }
    Gtk::Box& fileBrowserPlace() { return fileBrowserPlace_; }
    Gtk::Box& fileInfoPlace() { return fileInfoPlace_; }
    TerminalContainerView& terminalContainer() { return *container_; }
    PasswordSheetHost& passwordSheet() { return *passwordSheet_; }
    // The assistant panel while the window shows it, else null.
    AssistantPanelView* assistantPanel() { return assistantPanel_; }

  private:
    void applyFlags();
    void flagChanged();
    void showAssistantPanel(bool show);
    // What the terminal keeps along an axis before a panel beside or below it may grow.
    int terminalRoom(Gtk::Orientation axis);
    std::pair<double, double> cellSize();
    int terminalChromeWidth();
    int neededTerminalWidth();
    static int narrowestFileBrowserWidth();
    static int narrowestFileInfoWidth();

    Tab& tab_;
    TerminalSession& session_;
    WindowUIState& uiState_;
    WindowManager& windowManager_;
    Gtk::Box terminalColumn_;
    TerminalContainerView* container_;
    Gtk::Box assistantPlace_;
    Gtk::Box fileBrowserPlace_;
    Gtk::Box fileInfoPlace_;
    AssistantPanelView* assistantPanel_ = nullptr;
    bool browserFolded_ = false;
    bool fileInfoFolded_ = false;
    bool narrow_ = false;
    int openingColumns_ = 0;
    std::unique_ptr<FileBrowserPanes> fileBrowserPanes_;
    ScopedConnection uiStateChanged_;
    std::unique_ptr<PasswordSheetHost> passwordSheet_;
};

}  // namespace quorvel
