#include <gtest/gtest.h>

#include "core/terminal/TypedCommandCheck.h"

namespace quorvel {
namespace {

using Problem = TypedCommandCheck::Problem;
using History = ShellPromptMark::HistoryExpansion;

struct Case {
    const char* command;
    std::optional<Problem> problem;
};

void expectProblems(std::initializer_list<Case> cases, History history) {
    for (const auto& item : cases) {
        const auto found = TypedCommandCheck::problem(item.command, history);
        EXPECT_EQ(found, item.problem) << item.command;
    }
}

// Each would leave the shell waiting for more, so that the next thing typed joins it.
TEST(TypedCommandCheck, FindsWhatLeavesTheShellWaitingForMore) {
    expectProblems(
        {
            {"echo one \\", Problem::continuedLine},
            {"cat > f <<EOF", Problem::hereDocument},
            {"cat <<-'END'", Problem::hereDocument},
            {"echo 'it", Problem::openQuote},
            {"echo \"$(date", Problem::openQuote},
            {"echo `date", Problem::openQuote},
            {"echo $'a\\'", Problem::openQuote},
            {"echo ${HOME", Problem::openQuote},
            {"ls |", Problem::unfinishedList},
            {"make &&  ", Problem::unfinishedList},
            {"false ||", Problem::unfinishedList},
            {"if true; then echo", Problem::openCompound},
            {"for f in *; do echo $f", Problem::openCompound},
            {"while read l; do :; done; case $x in", Problem::openCompound},
            {"f() {", Problem::openCompound},
            {"(cd /tmp && ls", Problem::openCompound},
            {"[[ -f x", Problem::openCompound},
            {"echo a\tb", Problem::controlCharacter},
            {"echo a\nrm b", Problem::controlCharacter},
            {"ls \u009b1m", Problem::controlCharacter},
        },
        History::off);
}

TEST(TypedCommandCheck, TakesCompleteLines) {
    expectProblems(
        {
            {"sudo apt upgrade", std::nullopt},
            {"cat <<< 'here string'", std::nullopt},
            {"echo \"it's\" 'a \"b\"' $'c\\'d' \\\\", std::nullopt},
            {"echo $(date +%s) `id -u` \"$(printf '%s' \")\")\"", std::nullopt},
            {"if [[ -f x && $y != z ]]; then echo yes; else echo no; fi", std::nullopt},
            {"for f in *; do echo \"$f\"; done | sort", std::nullopt},
            {"case $x in a) echo a;; (b) echo b;; esac", std::nullopt},
            {"f() { echo hi; }; f", std::nullopt},
            {"(cd /tmp && ls) && echo done", std::nullopt},
            {"sleep 30 &", std::nullopt},
            {"echo if then fi done", std::nullopt},
            {"echo x # it's a comment, (with { everything", std::nullopt},
            {"echo ${#HOME} ${HOME:-/root}", std::nullopt},
            {"systemctl status ssh; journalctl -u ssh -n 20 --no-pager", std::nullopt},
        },
        History::off);
}

// "!" (and a leading "^") is replaced from the history where the shell expands it, unless
// single quotes or a backslash keep it, or a blank, "=" or "(" follows it.
TEST(TypedCommandCheck, FindsHistoryExpansionWhereTheShellDoesIt) {
    const std::initializer_list<Case> expanding{
        {"echo sheet-said: !!", Problem::historyExpansion},
        {"echo \"done!\"", Problem::historyExpansion},
        {"echo \"a!b\"", Problem::historyExpansion},
        {"ls !$", Problem::historyExpansion},
        {"^old^new", Problem::historyExpansion},
        {"echo '!!' \\!! \"\\!x\"", std::nullopt},
        {"[ a != b ] && echo hi!", std::nullopt},
        {"if ! grep -q x f; then echo no; fi", std::nullopt},
    };
    expectProblems(expanding, History::usual);
    for (const auto& item : expanding)
        EXPECT_EQ(TypedCommandCheck::problem(item.command, History::off), std::nullopt)
            << item.command;
    EXPECT_EQ(TypedCommandCheck::problem("ls", History::otherCharacters),
              Problem::historyCharacters);
}

}  // namespace
}  // namespace quorvel
