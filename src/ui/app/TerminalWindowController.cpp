/*
 * Implements one tab's controller. It creates the Tab and its session for a host, builds the root
 * view on that tab, and coalesces the session's title changes into one idle-time signal. It also
 * builds the sentences for the question asked before closing, from the assistant's commands and
 * from the session's connection or foreground program.
 */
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

namespace {

constexpr Glib::ustring::size_type kShownCommandCharacters = 60;

// A command as a question names it: its first line, cut short when long.
std::string shortCommand(const std::string& command) {
    // Invalid UTF-8 becomes replacement characters, so Glib::ustring can count and cut by
    // characters rather than bytes.
    gchar* valid = g_utf8_make_valid(command.data(), static_cast<gssize>(command.size()));
    Glib::ustring text(valid);
    g_free(valid);
    const auto lineEnd = text.find('\n');
    const bool cut = lineEnd != Glib::ustring::npos || text.size() > kShownCommandCharacters;
    // npos is the largest size, so with no newline the cut is at 60 characters; "ls\nrm -r x"
    // becomes "ls…", and an 80-character single line keeps its first 60 plus "…".
    text = text.substr(0, std::min(lineEnd, kShownCommandCharacters));
    return cut ? text.raw() + "…" : text.raw();
}

}  // namespace

TerminalWindowController::TerminalWindowController(std::shared_ptr<SSHHost> host,
                                                   WindowManager& windowManager)
    : windowManager_(windowManager),
      openingNumber_(windowManager.nextOpeningNumber()),
      tab_(std::make_unique<Tab>(
          TerminalSession::create(std::move(host), windowManager.terminalFactory()))) {
    // Built after tab_ because the view holds references to the tab's session and state.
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
        // An idle callback already queued reads the latest titles when it runs, so a second one
        // would add nothing.
        if (pendingTitleUpdate_.connected()) return;
        pendingTitleUpdate_ = Glib::signal_idle().connect([this] {
            titlesChanged_.emit();
            // Returning false removes the idle source, so the next title change queues a fresh
            // update.
            return false;
        });
    });
}

std::optional<std::string> TerminalWindowController::workClosingEnds() {
    // Assistant sentences come first and the session's own sentence last, joined by newlines.
    auto work = assistantWorkClosingEnds();
    if (auto session = sessionWorkClosingEnds()) work.push_back(std::move(*session));
    if (work.empty()) return std::nullopt;
    std::string text = work.front();
    for (std::size_t i = 1; i < work.size(); ++i) text += "\n" + work[i];
    return text;
}

std::vector<std::string> TerminalWindowController::assistantWorkClosingEnds() {
    std::vector<std::shared_ptr<AgentSession>> conversations;
    // Every tab's agent is gathered, not only this tab's, so commands from other tabs'
    // conversations are weighed too.
    for (auto* controller : windowManager_.controllers())
        if (const auto& agent = controller->tab().agent()) conversations.push_back(agent);
    std::vector<std::string> work;
    for (const auto& command : tab_->agentWorkClosingEnds(conversations)) {
        const std::string shown = shortCommand(command.command);
        // A command without a tab is named as running on this computer.
        if (command.onThisComputer || !command.tab)
            work.push_back(compose(_("The assistant is running “%1” on this computer."), {shown}));
        else
            work.push_back(compose(_("The assistant is running “%1” on “%2”."),
                                   {shown, command.tab->shortName()}));
    }
    return work;
}

std::optional<std::string> TerminalWindowController::sessionWorkClosingEnds() {
    auto& session = tab_->session();
    // With no child process the tab holds nothing to end.
    if (!session.terminalView().childProcessID()) return std::nullopt;
    // An ssh tab reports its connection whatever runs in the foreground.
    if (session.kind().isSSH())
        return compose(_("The ssh connection to “%1” is open."),
                       {visibleLineText(session.shortName())});
    auto* view = dynamic_cast<QuorvelTerminalView*>(&session.terminalView());
    auto program = view ? view->foregroundProgram() : std::nullopt;
    if (!program) return std::nullopt;
    // An empty name stands for a program the view could not name.
    if (program->empty()) return _("A program is running.");
    return compose(_("“%1” is running."), {*program});
}

void TerminalWindowController::windowWillClose() { tab_->close(); }

}  // namespace quorvel
