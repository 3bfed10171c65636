#pragma once

#include <gtkmm/widget.h>
#include <sigc++/sigc++.h>

#include <memory>

#include "base/ScopedConnection.h"

namespace quorvel {

class PasswordFillView;
class TerminalSession;
class WindowUIState;

// Shows the credential sheet of one tab while its flag is up, a fresh one each time, and
// lowers the flag when the sheet closes. The sheet stands over the window of anchor.
class PasswordSheetHost {
  public:
    PasswordSheetHost(Gtk::Widget& anchor, TerminalSession& session, WindowUIState& uiState);
    ~PasswordSheetHost();
    PasswordSheetHost(const PasswordSheetHost&) = delete;
    PasswordSheetHost& operator=(const PasswordSheetHost&) = delete;

    // The sheet on screen, or null.
    PasswordFillView* sheet() const { return sheet_.get(); }

  private:
    void flagChanged();
    void present();
    void sheetClosed();

    Gtk::Widget& anchor_;
    TerminalSession& session_;
    WindowUIState& uiState_;
    std::unique_ptr<PasswordFillView> sheet_;
    ScopedConnection stateChanged_;
};

}  // namespace quorvel
