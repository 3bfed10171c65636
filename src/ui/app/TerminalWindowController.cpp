#include "ui/app/TerminalWindowController.h"

#include <glibmm/main.h>
#include <glibmm/ustring.h>

#include "base/Translation.h"
#include "core/tab/Tab.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/VisibleCommandText.h"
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

std::optional<std::string> TerminalWindowController::workClosingEnds() {
    auto& session = tab_->session();
    if (!session.terminalView().childProcessID()) return std::nullopt;
    if (session.kind().isSSH())
        return Glib::ustring::compose(_("The ssh connection to “%1” is open."),
                                      visibleLineText(session.shortName()));
    auto* view = dynamic_cast<QuorvelTerminalView*>(&session.terminalView());
    auto program = view ? view->foregroundProgram() : std::nullopt;
    if (!program) return std::nullopt;
    if (program->empty()) return _("A program is running.");
    return Glib::ustring::compose(_("“%1” is running."), *program);
}

void TerminalWindowController::windowWillClose() { tab_->close(); }

}  // namespace quorvel
