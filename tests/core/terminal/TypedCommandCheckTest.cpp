#include <gtest/gtest.h>

#include "core/terminal/TypedCommandCheck.h"

namespace quorvel {
namespace {

using Problem = TypedCommandCheck::Problem;
using History = ShellPromptMark::HistoryExpansion;
using Comments = ShellPromptMark::Comments;

ShellPromptMark promptOf(const char* shell, History history, Comments comments) {
    return {ShellPromptMark::Kind::prompt, shell, history, comments};
}

// Each shell at its prompt as the integration reports it by default.
const ShellPromptMark kBash = promptOf("bash", History::usual, Comments::on);
const ShellPromptMark kZsh = promptOf("zsh", History::usual, Comments::off);
const ShellPromptMark kDash = promptOf("dash", History::off, Comments::on);
const ShellPromptMark kFish = promptOf("fish", History::off, Comments::on);

using Verdict = std::optional<Problem>;
constexpr Verdict ok = std::nullopt;

// One line and the check's verdict for each shell: a problem wherever that shell was seen to
// wait for more or change the line at its prompt; now and then also where it would only
// fail (the check errs on the strict side).
struct Case {
    const char* command;
    Verdict bash, zsh, dash, fish;
};

void expectVerdicts(std::initializer_list<Case> cases) {
    for (const auto& item : cases) {
        EXPECT_EQ(TypedCommandCheck::problem(item.command, kBash), item.bash) << item.command;
        EXPECT_EQ(TypedCommandCheck::problem(item.command, kZsh), item.zsh) << item.command;
        EXPECT_EQ(TypedCommandCheck::problem(item.command, kDash), item.dash) << item.command;
        EXPECT_EQ(TypedCommandCheck::problem(item.command, kFish), item.fish) << item.command;
    }
}

constexpr auto history = Problem::historyExpansion;
constexpr auto list = Problem::unfinishedList;
constexpr auto quote = Problem::openQuote;
constexpr auto compound = Problem::openCompound;
constexpr auto continued = Problem::continuedLine;
constexpr auto hereDocument = Problem::hereDocument;
constexpr auto control = Problem::controlCharacter;
constexpr auto refused = Problem::refusedSyntax;

// Where the shells part ways: zsh takes "#" literally and expands "!" after it, fish knows
// escapes in single quotes, has other blocks and refuses a "$" before no variable name, dash
// knows no $'…', [[ or |&. A "#" inside a word starts no comment in any of them.
TEST(TypedCommandCheck, ReadsEachShellByItsOwnRules) {
    expectVerdicts({
        // command                          bash      zsh       dash      fish
        {"true # ; !!", ok, history, ok, ok},
        {"echo done # it's", ok, quote, ok, ok},
        {"ls |&", list, list, ok, ok},
        {"ls &|", list, list, list, list},
        {"echo $'it\\'s'", ok, ok, quote, refused},
        {"echo $'a\\'", quote, quote, ok, refused},
        {"cd 'nl'$'\\n''dir'", ok, ok, ok, refused},
        {"echo \"a$\" ${HOME} $$", ok, ok, ok, refused},
        {"echo $HOME \"$PWD/x\" $$HOME (echo a$b)", ok, ok, ok, ok},
        {"echo a#'b", quote, quote, quote, quote},
        {"echo a#b 'c", quote, quote, quote, quote},
        {"echo 'a\\'", ok, ok, ok, quote},
        {"echo 'it\\'s'", quote, quote, quote, ok},
        {"echo a\\\\\\", continued, continued, continued, continued},
        {"[[ -f x", compound, compound, ok, ok},
        {"echo !!", history, history, ok, ok},
        {"cat <<EOF", hereDocument, hereDocument, hereDocument, ok},
        {"foreach x (a b)", ok, compound, ok, ok},
        {"begin", ok, ok, ok, compound},
        {"if true; echo yes", compound, compound, compound, compound},
        {"if true; echo yes; else if false; echo no; end", compound, compound, compound, ok},
        {"echo (date", compound, compound, compound, compound},
        {"echo \"$(date\"", quote, quote, quote, quote},
        {"function f {", compound, compound, compound, compound},
        {"f()", compound, compound, compound, ok},
        {"f() { echo hi; }; f", ok, ok, ok, ok},
        {"echo a; and echo b", ok, ok, ok, ok},
        {"echo a 2>&1 |", list, list, list, list},
        {"echo a && echo b || echo c", ok, ok, ok, ok},
        {"sleep 30 &", ok, ok, ok, ok},
        {"echo a\x04", control, control, control, control},
        {"echo a\x0c", control, control, control, control},
    });
}

TEST(TypedCommandCheck, FindsWhatLeavesABourneShellWaitingForMore) {
    for (const auto& prompt : {kBash, kZsh}) {
        for (const auto& [command, problem] :
             std::initializer_list<std::pair<const char*, Verdict>>{
                 {"echo one \\", continued},
                 {"cat > f <<EOF", hereDocument},
                 {"cat <<-'END'", hereDocument},
                 {"echo 'it", quote},
                 {"echo \"$(date", quote},
                 {"echo `date", quote},
                 {"echo ${HOME", quote},
                 {"ls |", list},
                 {"make &&  ", list},
                 {"false ||", list},
                 {"if true; then echo", compound},
                 {"for f in *; do echo $f", compound},
                 {"while read l; do :; done; case $x in", compound},
                 {"f() {", compound},
                 {"function f", compound},
                 {"(cd /tmp && ls", compound},
                 {"echo a\tb", control},
                 {"echo a\nrm b", control},
                 {"ls \u009b1m", control},
                 {"sudo apt upgrade", ok},
                 {"cat <<< 'here string'", ok},
                 {"echo \"it's\" 'a \"b\"' $'c\\'d' \\\\", ok},
                 {"echo $(date +%s) `id -u` \"$(printf '%s' \")\")\"", ok},
                 {"if [[ -f x && $y != z ]]; then echo yes; else echo no; fi", ok},
                 {"for f in *; do echo \"$f\"; done | sort", ok},
                 {"case $x in a) echo a;; (b) echo b;; esac", ok},
                 {"(cd /tmp && ls) && echo done", ok},
                 {"a=() b=(1 2)", ok},
                 {"echo if then fi done", ok},
                 {"echo ${#HOME} ${HOME:-/root}", ok},
                 {"systemctl status ssh; journalctl -u ssh -n 20 --no-pager", ok},
             })
            EXPECT_EQ(TypedCommandCheck::problem(command, prompt), problem)
                << prompt.shell << ": " << command;
    }
}

// "!" (and a leading "^") is replaced from the history where the shell expands it, unless
// single quotes or a backslash keep it, or a blank, "=" or "(" follows it.
TEST(TypedCommandCheck, FindsHistoryExpansionWhereTheShellDoesIt) {
    const std::initializer_list<std::pair<const char*, Verdict>> cases{
        {"echo sheet-said: !!", history},
        {"echo \"done!\"", history},
        {"echo \"a!b\"", history},
        {"ls !$", history},
        {"^old^new", history},
        {"echo '!!' \\!! \"\\!x\"", ok},
        {"[ a != b ] && echo hi!", ok},
        {"if ! grep -q x f; then echo no; fi", ok},
    };
    for (const char* shell : {"bash", "zsh"}) {
        for (const auto& [command, problem] : cases) {
            EXPECT_EQ(
                TypedCommandCheck::problem(command, promptOf(shell, History::usual, Comments::on)),
                problem)
                << shell << ": " << command;
            EXPECT_EQ(
                TypedCommandCheck::problem(command, promptOf(shell, History::off, Comments::on)),
                ok)
                << shell << ": " << command;
        }
    }
}

// What the mark reports of the shell's options decides; what it does not report, or a shell
// that is not known, makes the check refuse rather than guess.
TEST(TypedCommandCheck, FollowsTheMarkAndRefusesWhatItCannotRead) {
    const auto zshWithComments = promptOf("zsh", History::usual, Comments::on);
    EXPECT_EQ(TypedCommandCheck::problem("true # ; !!", zshWithComments), ok);
    const auto bashWithoutComments = promptOf("bash", History::usual, Comments::off);
    EXPECT_EQ(TypedCommandCheck::problem("echo done # it's", bashWithoutComments), quote);
    // An older integration's mark: read both ways.
    for (const char* shell : {"bash", "zsh"}) {
        const auto older = promptOf(shell, History::usual, Comments::unknown);
        EXPECT_EQ(TypedCommandCheck::problem("true # ; !!", older), history) << shell;
        EXPECT_EQ(TypedCommandCheck::problem("echo x # (", older), compound) << shell;
        EXPECT_EQ(TypedCommandCheck::problem("echo x", older), ok) << shell;
        EXPECT_EQ(TypedCommandCheck::problem(
                      "ls", promptOf(shell, History::otherCharacters, Comments::on)),
                  Problem::historyCharacters);
        EXPECT_EQ(TypedCommandCheck::problem(
                      "ls", promptOf(shell, History::off, Comments::otherCharacter)),
                  Problem::historyCharacters);
    }
    for (const char* shell : {"ksh", "tcsh", "sh", "busybox", "xonsh", ""}) {
        EXPECT_FALSE(TypedCommandCheck::knowsShell(shell)) << shell;
        EXPECT_EQ(TypedCommandCheck::problem("ls", promptOf(shell, History::off, Comments::on)),
                  Problem::unknownShell)
            << shell;
    }
}

}  // namespace
}  // namespace quorvel
