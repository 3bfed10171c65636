#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/linkbutton.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/spinner.h>

#include <memory>
#include <vector>

#include "base/ScopedConnection.h"
#include "core/files/FileBrowserModel.h"
#include "ui/files/FileListView.h"
#include "ui/layout/DelayedSpinner.h"
#include "ui/layout/ShownSpinner.h"

namespace quorvel {

class TerminalSession;

// The file-browser panel beside the terminal: header with the folder and its ancestors,
// search field, the file table with its state overlay, error row, status line with the
// running transfer, and the path line. It shows the model and forwards the user's actions
// to it. Each time it comes on screen it starts the model and lets it follow the
// terminal's directory; off screen, the model rests.
class FileBrowserView : public Gtk::Box {
  public:
    // The panel is the window's and may outlive the tab it shows, so it holds the session
    // weakly.
    FileBrowserView(std::shared_ptr<FileBrowserModel> model, std::weak_ptr<TerminalSession> session,
                    FileListActions actions);
    ~FileBrowserView() override;

    // Shows another tab's browser. The window has one panel, bound to its selected tab.
    void bind(std::shared_ptr<FileBrowserModel> model, std::weak_ptr<TerminalSession> session,
              FileListActions actions);

    FileListView& table() { return *table_; }
    FileBrowserModel& model() { return *model_; }

    // Texts as shown, for the checks of the panel's states.
    std::string titleText() const { return title_.get_text(); }
    // Shortened, or given less width than its text takes.
    bool titleCut();
    std::string overlayText() const;
    std::string statusText() const { return status_.get_text(); }
    const Gtk::Label& statusLabel() const { return status_; }
    const Gtk::Label& errorLabel() const { return errorLabel_; }
    std::string pathLineText() const { return pathLine_.get_text(); }
    bool upEnabled() const { return up_.get_sensitive(); }
    bool ancestorsEnabled() const { return ancestors_.get_sensitive(); }
    // The ancestor menu's entries, nearest first.
    const std::vector<std::pair<std::string, std::string>>& ancestorItems() const {
        return ancestorItems_;
    }
    void chooseAncestor(std::size_t index);
    // The keyboard goes to the table, as when the panel is asked for.
    void focusTable() { table_->focusRows(); }
    void goUp();

  private:
    void buildHeader();
    void buildSearchRow();
    void buildListArea(FileListActions actions);
    void buildErrorRow();
    void buildStatusLine();
    void buildPathLine();
    void separator();
    void installKeys();
    void refreshAll();
    void updateHeader();
    void updateOverlay();
    void updateErrorRow();
    void updateStatusLine();
    void updatePathLine();
    void connectModel();
    void cameOnScreen();
    void wentOffScreen();
    // The model starts once the tab's shell has shown something (or after a while without):
    // listing and measuring folders earlier would only slow the first prompt.
    void startAfterShell(TerminalSession& session);
    void startModel();
    void stopWaitingForShell();
    void copyToClipboard(const std::string& text);
    // Whether the shown tab's shell tells its folder; false once that tab closed.
    bool shellReportsDirectory() const;

    std::shared_ptr<FileBrowserModel> model_;
    std::weak_ptr<TerminalSession> session_;
    Gtk::Button up_;
    Gtk::MenuButton ancestors_;
    Gtk::Label title_;
    Gtk::Popover ancestorPopover_;
    Gtk::Box ancestorList_{Gtk::Orientation::VERTICAL, 0};
    std::vector<std::pair<std::string, std::string>> ancestorItems_;
    // Most listings arrive within a moment; the spinner is for the ones that do not.
    DelayedSpinner loading_{std::chrono::milliseconds(500)};
    Gtk::Button refresh_;
    Gtk::Entry search_;
    Gtk::Button clearSearch_;
    Gtk::Overlay listArea_;
    FileListView* table_ = nullptr;
    Gtk::Box overlay_{Gtk::Orientation::VERTICAL, 8};
    ShownSpinner overlaySpinner_;
    Gtk::Label overlayLabel_;
    Gtk::Button stopSearch_;
    Gtk::Box errorRow_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label errorLabel_;
    Gtk::Box statusRow_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Label status_;
    Gtk::ProgressBar transferProgress_;
    Gtk::Button cancelTransfer_;
    Gtk::Label pathLine_;
    ScopedConnection modelChanged_;
    ScopedConnection copyRequested_;
    ScopedConnection directoryChanged_;
    ScopedConnection pulse_;
    ScopedConnection shellShown_;
    ScopedConnection shellLimit_;
    ScopedConnection startWhenIdle_;
};

}  // namespace quorvel
