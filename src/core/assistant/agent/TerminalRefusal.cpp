/*
 * Builds the refusals given when a command may not be typed into a terminal's shell, each pairing
 * an English text that tells the assistant what to do instead (such as use run_command) with a
 * translated text for the user. TypedCommandCheck reads the command against the shell prompt the
 * session tracks, refusalFor turns its problem into texts, and the prompt state decides between an
 * unknown shell, missing prompt marks and a busy line. The two public entry points share those
 * checks; whenTyping also requires the line to sit at a fresh prompt.
 */
#include "core/assistant/agent/TerminalRefusal.h"

#include "base/Translation.h"
#include "core/assistant/agent/AgentTexts.h"
#include "core/terminal/TerminalSession.h"
#include "core/terminal/TypedCommandCheck.h"

namespace quorvel {

namespace {

using Problem = TypedCommandCheck::Problem;
using Line = ShellPromptTracker::Line;

// Builds the English text for a line the shell would not read as shown, with the reason set
// between the fixed opening and the advice to send one complete line or use run_command.
std::string unreadable(const char* reason) {
    return std::string(
               "Nothing was typed: the shell would not read this command as shown \u2014 ") +
           reason + ". Send one complete command line, or use run_command.";
}

// Gives one fixed pair of texts for each problem. unknownShell needs the shell's name, so
// textRefusal answers it before calling here; that case, like any value the switch does not name,
// ends in the empty refusal at the end.
TerminalRefusal refusalFor(Problem problem) {
    switch (problem) {
        case Problem::controlCharacter:
            return {AgentTexts::kTerminalControlCharacters,
                    _("Not typed: the command holds a tab, line break or other control "
                      "character.")};
        case Problem::openQuote:
            return {unreadable("a quote, backquote or $( … ) is left open, so the shell would "
                               "wait for more lines"),
                    _("Not typed: a quote is left open, so the shell would wait for more lines.")};
        case Problem::continuedLine:
            return {unreadable("it ends in a backslash, which continues the line"),
                    _("Not typed: the backslash at its end would make the shell wait for more.")};
        case Problem::hereDocument:
            return {unreadable("it starts a here-document (<<), whose lines would have to follow"),
                    _("Not typed: a here-document would make the shell wait for its lines.")};
        case Problem::unfinishedList:
            return {unreadable("it ends in |, && or ||, which wait for another command"),
                    _("Not typed: it ends in |, && or ||, so the shell would wait for more.")};
        case Problem::openCompound:
            return {unreadable("an if, case, loop, [[, brace group or parenthesis is left open"),
                    _("Not typed: an if, case, loop or bracket is left open, so the shell would "
                      "wait for more.")};
        case Problem::historyExpansion:
            return {unreadable("the shell would replace its \"!\" (or a leading \"^\") with text "
                               "from its history; put it in single quotes or leave it out"),
                    _("Not typed: the shell would replace its \u201C!\u201D with text from its "
                      "history.")};
        case Problem::historyCharacters:
            return {unreadable("the shell expands history or starts comments with other "
                               "characters than !, ^ and #, which Quorvel cannot check for"),
                    _("Not typed: the shell expands history or starts comments with characters "
                      "Quorvel can\u2019t check for.")};
        case Problem::refusedSyntax:
            return {unreadable("the shell would refuse the line as it stands (fish takes \"$\" "
                               "only before a variable name or \"(\"; quote it in single quotes)"),
                    _("Not typed: the shell would refuse the line as it stands.")};
        case Problem::unknownShell:
            break;
    }
    return {};
}

// The shell's name goes into both texts; compose puts it in place of %1 in the translated one.
TerminalRefusal unknownShell(const std::string& shell) {
    return {
        "Nothing was typed: the terminal runs " + shell +
            ", a shell whose reading of a command line Quorvel does not know, so it cannot "
            "check that the command would run as shown. Ask the user to run it in their "
            "terminal, or use run_command.",
        compose(_("Not typed: Quorvel can\u2019t check how %1 reads a command line."), {shell})};
}

// Given when the session cannot tell what its shell line holds and the shell is not one that marks
// its prompts but goes unread.
TerminalRefusal noPromptMarks() {
    return {
        "Nothing was typed: Quorvel cannot tell whether the shell in this terminal waits at "
        "an empty prompt, because it does not mark its prompts (that takes Quorvel's shell "
        "integration in bash, zsh or fish). Ask the user to run the command in their terminal, or "
        "use run_command.",
        _("Not typed: this terminal\u2019s shell doesn\u2019t mark its prompts, so Quorvel "
          "can\u2019t tell that it waits at an empty one. The shell integration marks them "
          "in bash, zsh and fish.")};
}

TerminalRefusal notAtEmptyPrompt() {
    return {
        "Nothing was typed: the terminal is not waiting at an empty shell prompt \u2014 a "
        "command is running there, or the user has typed on its line. Ask the user to "
        "finish it or clear the line, then try again.",
        _("Not typed: the terminal isn\u2019t at an empty prompt. A command runs there, or "
          "its line holds text.")};
}

// None means the command may be typed as far as its text goes: either no prompt is tracked, or
// TypedCommandCheck finds no problem for this prompt's shell.
std::optional<TerminalRefusal> textRefusal(const TerminalSession& session,
                                           std::string_view command) {
    // Without a prompt's mark no line is empty, which the caller tells.
    const auto& prompt = session.shellPrompt();
    if (!prompt) return std::nullopt;
    const auto problem = TypedCommandCheck::problem(command, *prompt);
    if (!problem) return std::nullopt;
    // An unknown shell is answered here rather than in refusalFor, because its texts name the
    // shell.
    if (*problem == Problem::unknownShell) return unknownShell(prompt->shell);
    return refusalFor(*problem);
}

// A shell that marks its prompts but whose reading is not known is named.
TerminalRefusal lineUnknown(const TerminalSession& session) {
    const auto& prompt = session.shellPrompt();
    // A prompt from a shell that TypedCommandCheck does not know is named; with no prompt at all,
    // or a known shell, the answer is that the prompts are not marked.
    if (prompt && !TypedCommandCheck::knowsShell(prompt->shell)) return unknownShell(prompt->shell);
    return noPromptMarks();
}

}  // namespace

// Checks only what is known before the user is asked: whether the line's state can be read and
// whether the command's text can. Whether the prompt is empty is left to whenTyping.
std::optional<TerminalRefusal> TerminalRefusal::beforeAsking(const TerminalSession& session,
                                                             std::string_view command) {
    if (session.shellLine() == Line::unknown) return lineUnknown(session);
    return textRefusal(session, command);
}

std::optional<TerminalRefusal> TerminalRefusal::whenTyping(const TerminalSession& session,
                                                           std::string_view command) {
    if (session.shellLine() == Line::unknown) return lineUnknown(session);
    // The text is checked before the prompt's state, so a command that could never be typed is
    // refused for its text even when the line is also busy.
    if (auto refusal = textRefusal(session, command)) return refusal;
    // Any known state other than a fresh prompt (a running command or text on the line) refuses
    // typing.
    if (session.shellLine() != Line::freshPrompt) return notAtEmptyPrompt();
    return std::nullopt;
}

}  // namespace quorvel
