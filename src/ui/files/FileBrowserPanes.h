#pragma once

#include <gtkmm/box.h>
#include <gtkmm/viewport.h>
#include <sigc++/connection.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/ScopedConnection.h"
#include "core/files/FilePreview.h"
#include "ui/files/FileListView.h"

namespace quorvel {

class FileBrowserModel;
class FileBrowserView;
class FileBrowserWidth;
class FileInfoPanel;
class FilePreviewWindow;
class TerminalSession;
class WindowUIState;

// The file browser's parts of one tab's window: the pane beside the terminal with its
// divider, the information column and the preview window. Each is built the first time
// it is shown and kept while hidden; all of them show the session's one model. The panel
// inside the pane is the window's one file-browser panel, lent to the selected tab.
class FileBrowserPanes {
  public:
    using ModelSource = std::function<const std::shared_ptr<FileBrowserModel>&()>;
    // What the window's panel shows for this tab.
    struct Binding {
        std::shared_ptr<FileBrowserModel> model;
        // The window's panel may stay bound to this tab after it closed.
        std::weak_ptr<TerminalSession> session;
        FileListActions actions;
    };
    // The window's panel bound to this tab, or null while the tab may not have it.
    using PanelSource = std::function<FileBrowserView*(Binding)>;

    // width is the pane's stored width, shared by every window.
    FileBrowserPanes(TerminalSession& session, WindowUIState& uiState, FileBrowserWidth& width,
                     ModelSource model, PanelSource panel, Gtk::Box& browserPlace,
                     Gtk::Box& infoPlace);
    ~FileBrowserPanes();
    FileBrowserPanes(const FileBrowserPanes&) = delete;
    FileBrowserPanes& operator=(const FileBrowserPanes&) = delete;

    // Builds what the window state shows now.
    void apply();

    // The panel while this tab holds it.
    FileBrowserView* browser();
    FileInfoPanel* info() { return info_; }
    FilePreviewWindow* previewWindow() { return preview_.get(); }

    // File Info's column, and how far it gives way where even the folded panes leave the
    // terminal too little: far enough that an 800-pixel window keeps 60 columns beside it.
    static constexpr int kInfoWidth = 280;
    static constexpr int kNarrowestInfoWidth = 220;
    // How far the pane gives way, in a narrow window, before the terminal has to: a little
    // below the smallest width a drag sets, so that an 800-pixel window keeps 60 columns.
    static constexpr int kNarrowestBrowserWidth = 200;

  private:
    void buildBrowser();
    void borrowPanel();
    FileListActions actions();
    void buildInfo();
    void bringBrowserBack();
    void showPreview(const std::filesystem::path& file, const std::string& title,
                     const PreviewContent& content);

    TerminalSession& session_;
    WindowUIState& uiState_;
    FileBrowserWidth& width_;
    ModelSource model_;
    PanelSource panel_;
    Gtk::Box& browserPlace_;
    Gtk::Box& infoPlace_;
    // Holds the lent panel; null until the pane is first shown.
    Gtk::Viewport* panelPlace_ = nullptr;
    FileInfoPanel* info_ = nullptr;
    std::unique_ptr<FilePreviewWindow> preview_;
    std::vector<ScopedConnection> connections_;
};

}  // namespace quorvel
