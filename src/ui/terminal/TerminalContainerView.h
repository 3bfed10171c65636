#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>

#include "base/ScopedConnection.h"

namespace quorvel {

class QuorvelTerminalView;
class TerminalContextMenu;
class TerminalSession;

// Where the terminal goes: the session's terminal on the scheme's background, the upload
// pill over its top and the ended-session card with "Restart Session" over its bottom, each
// built the first time it has something to show. It
// tells the session where its view is laid out, so the session starts once the view is
// mapped with a real size.
class TerminalContainerView : public Gtk::Overlay {
  public:
    explicit TerminalContainerView(TerminalSession& session);
    ~TerminalContainerView() override;

    TerminalSession& session() { return session_; }
    TerminalContextMenu& contextMenu() { return *contextMenu_; }
    // Starts the session at once on the grid that a container of this size will hold.
    void startAtSize(int width, int height);

  private:
    void buildPill();
    void buildCard();
    void showUploadStatus();
    void showExitMessage();
    void reportLayout();
    void watchLayout();
    void followAppearance();

    TerminalSession& session_;
    QuorvelTerminalView* terminalView_;
    Gtk::ScrolledWindow scroller_;
    std::unique_ptr<TerminalContextMenu> contextMenu_;
    // Null until first needed; most tabs never upload or end.
    Gtk::Revealer* pill_ = nullptr;
    Gtk::Label* pillLabel_ = nullptr;
    Gtk::Box* card_ = nullptr;
    Gtk::Label* cardLabel_ = nullptr;
    ScopedConnection layoutWatch_;
    // The session asked for the focus before the terminal was in a window.
    bool focusPending_ = false;
    gulong darkHandler_ = 0;
    std::vector<ScopedConnection> connections_;
};

}  // namespace quorvel
