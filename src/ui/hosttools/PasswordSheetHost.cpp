/*
 * Keeps one tab's PasswordFillView in step with the showPasswordSheet flag of WindowUIState.
 * Raising the flag builds and presents a new sheet over the anchor's root window, and lowering it
 * closes the sheet. When the sheet closes by any route, sheetClosed lowers the flag again.
 */
#include "ui/hosttools/PasswordSheetHost.h"

#include <gtkmm/window.h>

#include "core/tabstate/WindowUIState.h"
#include "ui/common/ReleaseWhenIdle.h"
#include "ui/hosttools/PasswordFillView.h"

namespace quorvel {

PasswordSheetHost::PasswordSheetHost(Gtk::Widget& anchor, TerminalSession& session,
                                     WindowUIState& uiState)
    : anchor_(anchor), session_(session), uiState_(uiState) {
    // Only the showPasswordSheet field matters; other changes are ignored.
    stateChanged_ = uiState_.signal_changed().connect([this](WindowUIState::Field field) {
        if (field == WindowUIState::Field::showPasswordSheet) flagChanged();
    });
}

PasswordSheetHost::~PasswordSheetHost() {
    // Ended first: closing the sheet clears the flag in the state.
    stateChanged_.disconnect();
    if (sheet_) sheet_->close();
}

// Acts only when flag and sheet disagree, so repeated signals neither stack sheets nor close
// twice.
void PasswordSheetHost::flagChanged() {
    if (uiState_.showPasswordSheet() && !sheet_)
        present();
    else if (!uiState_.showPasswordSheet() && sheet_)
        sheet_->close();
}

void PasswordSheetHost::present() {
    // If the anchor is not inside a window, no sheet can be shown, so the flag is lowered again.
    auto* window = dynamic_cast<Gtk::Window*>(anchor_.get_root());
    if (!window) {
        uiState_.setShowPasswordSheet(false);
        return;
    }
    sheet_ = PasswordFillView::create(window, session_, [this] { sheetClosed(); });
    sheet_->present();
}

// The sheet is inside its own close handler here.
void PasswordSheetHost::sheetClosed() {
    // Deletion waits for idle because the sheet is still running its close handler. Moving sheet_
    // out first leaves it null, so the flag change on the next line finds no sheet to close.
    releaseWhenIdle(std::move(sheet_));
    uiState_.setShowPasswordSheet(false);
}

}  // namespace quorvel
