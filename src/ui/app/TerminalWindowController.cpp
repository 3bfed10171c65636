#include "ui/app/TerminalWindowController.h"

#include <glibmm/main.h>

#include "core/tab/Tab.h"
#include "core/terminal/TerminalSession.h"
#include "ui/app/TerminalWindowRootView.h"
#include "ui/app/WindowManager.h"
#include "ui/terminal/QuorvelTerminalView.h"

namespace quorvel {

TerminalWindowController::TerminalWindowController(std::shared_ptr<SSHHost> host,
                                                   WindowManager& windowManager)
    : openingNumber_(windowManager.nextOpeningNumber()),
      tab_(std::make_unique<Tab>(
          TerminalSession::create(std::move(host), windowManager.terminalFactory()))) {
    rootView_ = std::make_unique<TerminalWindowRootView>(*tab_, windowManager);
    trackTitle();
}

TerminalWindowController::~TerminalWindowController() = default;

TerminalSession& TerminalWindowController::session() { return tab_->session(); }

WindowUIState& TerminalWindowController::uiState() { return tab_->uiState(); }

std::string TerminalWindowController::windowTitle() const { return tab_->session().displayTitle(); }

std::string TerminalWindowController::tabTitle() const { return tab_->session().shortName(); }

// Several changes within one turn of the main loop give one update with the latest texts.
void TerminalWindowController::trackTitle() {
    sessionTitleChanged_ = session().signal_title_changed().connect([this] {
        if (pendingTitleUpdate_.connected()) return;
        pendingTitleUpdate_ = Glib::signal_idle().connect([this] {
            titlesChanged_.emit();
            return false;
        });
    });
}

bool TerminalWindowController::closingEndsWork() {
    auto& session = tab_->session();
    if (!session.terminalView().childProcessID()) return false;
    if (session.kind().isSSH()) return true;
    auto* view = dynamic_cast<QuorvelTerminalView*>(&session.terminalView());
    return view && view->runsProgramBesidesChild();
}

void TerminalWindowController::windowWillClose() { tab_->close(); }

}  // namespace quorvel
