#pragma once

#include <gtkmm/widget.h>
#include <sigc++/sigc++.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ScopedConnection.h"

namespace quorvel {

class SSHHost;
class Tab;
class TerminalSession;
class TerminalWindowRootView;
class WindowManager;
class WindowUIState;

// One tab: its session, its panel flags and its content. The tab page that shows it owns
// it, so the tab ends with its page; the frame routes the window commands here and follows
// the titles.
class TerminalWindowController {
  public:
    // host null makes a local-shell tab. Nothing is shown until a frame adds the content.
    TerminalWindowController(std::shared_ptr<SSHHost> host, WindowManager& windowManager);
    ~TerminalWindowController();
    TerminalWindowController(const TerminalWindowController&) = delete;
    TerminalWindowController& operator=(const TerminalWindowController&) = delete;

    Tab& tab() { return *tab_; }
    TerminalSession& session();
    WindowUIState& uiState();
    TerminalWindowRootView& rootView() { return *rootView_; }

    std::string windowTitle() const;
    std::string tabTitle() const;
    // Once per main-loop turn after any input of the two titles changed.
    sigc::signal<void()>& signal_titles_changed() { return titlesChanged_; }

    // Counts up with every tab opened: the agent lists the tabs in the order they opened.
    std::uint64_t openingNumber() const { return openingNumber_; }

    // Closing the tab would end more than an idle login shell: an ssh connection, a program
    // started from the shell, or a command the assistant runs in this tab or over its
    // connection.
    bool closingEndsWork() { return workClosingEnds().has_value(); }
    // What that work is, a sentence on a line for each thing it names; absent while the tab
    // is idle.
    std::optional<std::string> workClosingEnds();
    // Its parts: the assistant's commands that closing the tab ends, and the connection or
    // program of the session itself.
    std::vector<std::string> assistantWorkClosingEnds();
    std::optional<std::string> sessionWorkClosingEnds();
    // The tab is closing: the agent's turn, the browser's work and the session end now,
    // before the page lets the controller go.
    void windowWillClose();

  private:
    void trackTitle();

    WindowManager& windowManager_;
    std::uint64_t openingNumber_;
    std::unique_ptr<Tab> tab_;
    std::unique_ptr<TerminalWindowRootView> rootView_;
    ScopedConnection sessionTitleChanged_;
    ScopedConnection pendingTitleUpdate_;
    sigc::signal<void()> titlesChanged_;
};

}  // namespace quorvel
