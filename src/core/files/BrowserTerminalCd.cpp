/*
 * Types a cd into a terminal so that it follows the folder opened in the browser, judging from the
 * shell's prompt state whether typing now is harmless. follow either runs the cd at once,
 * remembers the folder and listens for the shell line to change, or reports why it typed nothing.
 * lineChanged later runs the remembered cd or gives up on it, reporting through typed or gaveUp.
 * cancel clears the remembered folder and the listener, and follow calls it first so that only the
 * newest request survives.
 */
#include "core/files/BrowserTerminalCd.h"

#include "base/Translation.h"
#include "core/terminal/TerminalSession.h"
#include "core/terminal/TypedPathQuoting.h"

namespace quorvel {

namespace {

using Line = ShellPromptTracker::Line;
using Outcome = BrowserTerminalCd::Outcome;

// Only a fresh prompt allows typing now; a program's command means waiting until it ends; unknown
// covers shells that mark no prompts.
Outcome outcomeOf(Line line) {
    switch (line) {
        case Line::freshPrompt:
            return Outcome::ran;
        case Line::programCommand:
            return Outcome::waiting;
        case Line::busy:
            return Outcome::notAtPrompt;
        case Line::unknown:
            break;
    }
    return Outcome::promptUnknown;
}

}  // namespace

BrowserTerminalCd::BrowserTerminalCd(Typed typed, GaveUp gaveUp)
    : typed_(std::move(typed)), gaveUp_(std::move(gaveUp)) {}

std::optional<std::string> BrowserTerminalCd::command(const std::string& folder,
                                                      TypedPathQuoting::Reader reader) {
    // quoted gives nothing when the shell's reader can't take the name as typed, and then no cd
    // text is made.
    const auto word = TypedPathQuoting::quoted(folder, reader);
    if (!word) return std::nullopt;
    return "cd " + *word;
}

std::string BrowserTerminalCd::statusText(Outcome outcome) {
    if (outcome == Outcome::promptUnknown)
        return _(
            "The terminal didn\u2019t follow: its shell doesn\u2019t mark its prompts (shell "
            "integration)");
    if (outcome == Outcome::unreadable)
        return _(
            "The terminal didn\u2019t follow: its shell can\u2019t take this folder\u2019s "
            "name as typed");
    return _("The terminal didn\u2019t follow: a command runs there, or its line holds text");
}

BrowserTerminalCd::Outcome BrowserTerminalCd::follow(TerminalSession& session,
                                                     const std::string& folder) {
    cancel();
    const auto outcome = outcomeOf(session.shellLine());
    if (outcome == Outcome::ran) {
        if (!runCd(session, folder)) return Outcome::unreadable;
        typed_(folder);
    } else if (outcome == Outcome::waiting) {
        // The newest folder wins: the ones opened meanwhile were only passed through.
        waiting_ = folder;
        // Held weakly, so that if the terminal goes away before its line changes, lineChanged
        // finds it gone and drops the wait.
        session_ = session.weak_from_this();
        lineChanged_ = session.signal_shell_line_changed().connect([this] { lineChanged(); });
    }
    return outcome;
}

bool BrowserTerminalCd::runCd(TerminalSession& session, const std::string& folder) {
    const auto typed = command(folder, session.typedPathReader());
    return typed && session.runCommandAtPrompt(*typed);
}

void BrowserTerminalCd::cancel() {
    waiting_.reset();
    lineChanged_.disconnect();
}

void BrowserTerminalCd::lineChanged() {
    const auto session = session_.lock();
    if (!session || !waiting_) return cancel();
    const auto outcome = outcomeOf(session->shellLine());
    // While the command still runs, keep waiting. Any other state ends the wait, and a free prompt
    // whose cd can't be typed is reported as unreadable.
    if (outcome == Outcome::waiting) return;
    // The folder is moved out before cancel, which resets waiting_ and disconnects the handler now
    // running.
    const auto folder = std::move(*waiting_);
    cancel();
    if (outcome == Outcome::ran && runCd(*session, folder))
        typed_(folder);
    else
        gaveUp_(outcome == Outcome::ran ? Outcome::unreadable : outcome);
}

}  // namespace quorvel
