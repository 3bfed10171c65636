#pragma once

#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class FileBrowserModel;
class FileBrowserView;
class FileInfoPanel;
class FilePreviewWindow;
class TerminalSession;
class WindowUIState;

// The file browser's parts of one tab's window: the pane beside the terminal with its
// divider, the information column and the preview window. Each is built the first time
// it is shown and kept while hidden; all of them show the session's one model.
class FileBrowserPanes {
  public:
    using ModelSource = std::function<const std::shared_ptr<FileBrowserModel>&()>;

    FileBrowserPanes(std::shared_ptr<TerminalSession> session, WindowUIState& uiState,
                     ModelSource model, Gtk::Box& browserPlace, Gtk::Box& infoPlace);
    ~FileBrowserPanes();
    FileBrowserPanes(const FileBrowserPanes&) = delete;
    FileBrowserPanes& operator=(const FileBrowserPanes&) = delete;

    // Builds what the window state shows now.
    void apply();

    FileBrowserView* browser() { return browser_; }
    FileInfoPanel* info() { return info_; }
    FilePreviewWindow* previewWindow() { return preview_.get(); }

    static constexpr int kInfoWidth = 280;
    // How far the pane gives way, in a narrow window, before the terminal has to: a little
    // below the smallest width a drag sets, so that an 800-pixel window keeps 60 columns.
    static constexpr int kNarrowestBrowserWidth = 200;

  private:
    void buildBrowser();
    void buildInfo();
    void showPreview(const std::string& file, const std::string& title);

    std::shared_ptr<TerminalSession> session_;
    WindowUIState& uiState_;
    ModelSource model_;
    Gtk::Box& browserPlace_;
    Gtk::Box& infoPlace_;
    FileBrowserView* browser_ = nullptr;
    FileInfoPanel* info_ = nullptr;
    std::unique_ptr<FilePreviewWindow> preview_;
    std::vector<sigc::connection> connections_;
};

}  // namespace quorvel
