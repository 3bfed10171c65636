#pragma once

#include <gtkmm/widget.h>
#include <sigc++/sigc++.h>

#include <memory>

namespace quorvel {

class PasswordFillView;
class TerminalSession;
class WindowUIState;

// Shows the credential sheet of one tab while its flag is up, a fresh one each time, and
// lowers the flag when the sheet closes. The sheet stands over the window of anchor.
class PasswordSheetHost {
  public:
    PasswordSheetHost(Gtk::Widget& anchor, std::shared_ptr<TerminalSession> session,
                      WindowUIState& uiState);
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
    std::shared_ptr<TerminalSession> session_;
    WindowUIState& uiState_;
    std::unique_ptr<PasswordFillView> sheet_;
    sigc::connection stateChanged_;
};

}  // namespace quorvel
