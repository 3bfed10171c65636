#include "ui/app/TerminalWindowRootView.h"

#include "core/terminal/TerminalSession.h"
#include "core/terminal/WindowUIState.h"
#include "ui/app/WindowManager.h"
#include "ui/hosttools/PasswordSheetHost.h"
#include "ui/terminal/QuorvelTerminalView.h"
#include "ui/terminal/TerminalContainerView.h"

namespace quorvel {

TerminalWindowRootView::TerminalWindowRootView(std::shared_ptr<TerminalSession> session,
                                               WindowUIState& uiState, WindowManager& windowManager)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0),
      session_(std::move(session)),
      uiState_(uiState),
      windowManager_(windowManager),
      terminalColumn_(Gtk::Orientation::VERTICAL, 0),
      container_(Gtk::make_managed<TerminalContainerView>(session_)),
      assistantPlace_(Gtk::Orientation::VERTICAL, 0),
      fileBrowserPlace_(Gtk::Orientation::HORIZONTAL, 0),
      fileInfoPlace_(Gtk::Orientation::VERTICAL, 0) {
    container_->set_hexpand(true);
    container_->set_vexpand(true);
    terminalColumn_.set_hexpand(true);
    terminalColumn_.append(*container_);
    terminalColumn_.append(assistantPlace_);
    append(terminalColumn_);
    append(fileBrowserPlace_);
    append(fileInfoPlace_);
    uiStateChanged_ = uiState_.signal_changed().connect([this](auto) { applyFlags(); });
    applyFlags();
    passwordSheet_ = std::make_unique<PasswordSheetHost>(*this, session_, uiState_);
}

TerminalWindowRootView::~TerminalWindowRootView() {
    uiStateChanged_.disconnect();
    passwordSheet_.reset();
}

void TerminalWindowRootView::applyFlags() {
    assistantPlace_.set_visible(uiState_.showAssistant());
    fileBrowserPlace_.set_visible(uiState_.showFileBrowser());
    fileInfoPlace_.set_visible(uiState_.showFileInfo());
}

void TerminalWindowRootView::insertSnippet(const std::string& text) {
    // As a paste, so a snippet with line breaks waits on the shell's line for Return.
    session_->terminalView().pasteText(text);
    focusTerminal();
}

void TerminalWindowRootView::focusTerminal() {
    if (auto* view = dynamic_cast<QuorvelTerminalView*>(&session_->terminalView());
        view && view->widget().get_root())
        view->widget().grab_focus();
}

}  // namespace quorvel
