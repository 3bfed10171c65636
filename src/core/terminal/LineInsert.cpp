/*
 * Trims a text to what the user should finish on the terminal's line and pastes it. Text that
 * still holds a line break is pasted at once only if the program brackets pastes; otherwise it
 * waits for the user's answer.
 */
#include "core/terminal/LineInsert.h"

#include <memory>

#include "base/Translation.h"
#include "core/terminal/TerminalSession.h"

namespace quorvel {

namespace {

constexpr std::string_view kWhiteSpace = " \t\r\n";

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::string LineInsert::editableText(std::string_view text) {
    // Blanks before the first line's text stay: a leading blank keeps a command out of the
    // shell's history.
    const auto lastBreakAhead = text.substr(0, text.find_first_not_of(kWhiteSpace));
    const auto ahead = lastBreakAhead.find_last_of("\r\n");
    if (ahead != std::string_view::npos) text.remove_prefix(ahead + 1);
    const auto end = text.find_last_not_of(kWhiteSpace);
    const auto tail = end == std::string_view::npos ? text : text.substr(end + 1);
    // Trailing blanks go only if they hold a line break: "ls  " stays as it is, while "ls \n"
    // becomes "ls".
    if (holdsLineBreak(tail)) text.remove_suffix(tail.size());
    return std::string(text);
}

AlertText LineInsert::severalLinesAlert() {
    AlertText alert{_("Run Each Line as It Arrives?"),
                    _("The program in this terminal takes a paste as typed keys, so every line "
                      "of this text but the last runs as soon as it is pasted, without waiting "
                      "for Return."),
                    {_("Paste and Run"), _("Cancel")}};
    // Return picks Cancel, not the paste that runs lines.
    alert.returnCancels = true;
    return alert;
}

void LineInsert::insert(TerminalSession& session, std::string_view text) {
    const auto editable = editableText(text);
    if (editable.empty()) return;
    if (!holdsLineBreak(editable) || session.terminalView().pasteIsBracketed()) {
        session.terminalView().pasteText(editable);
        return;
    }
    // The alert holds the tab only weakly. A tab closed before the answer, or one not held by a
    // shared_ptr, pastes nothing.
    std::weak_ptr<TerminalSession> weak = session.weak_from_this();
    session.signal_alert_requested().emit(severalLinesAlert(), [weak, editable](int answer) {
        const auto owner = weak.lock();
        if (!owner || answer != pasteAndRun) return;
        owner->terminalView().pasteText(editable);
        owner->signal_focus_requested().emit();
    });
}

}  // namespace quorvel
