/*
 * Checks ShellQuoting's rule for which words need quoting, and what quoted() produces, both
 * against fixed expectations and through a real /bin/sh run by ProcessRunner. Each shell test
 * builds one script of printf lines. Each line prints one quoted word and then "|". The test
 * compares the shell's whole output with the words joined the same way, so one misquoted word
 * shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/ssh/ShellQuoting.h"
#include "platform/ProcessRunner.h"

using namespace quorvel;

// Every ASCII character, alone and inside a word, through a real shell: those left bare must
// mean themselves there, and the safe set is exactly the bare ones.
TEST(ShellQuotingTest, CharactersLeftBareAreLiteralInARealShell) {
    auto safe = ShellQuoting::shellSafeCharacters();
    std::string script;
    std::string expected;
    int bare = 0;
    // c starts at 1 because a NUL byte could not travel inside the script argument given to sh -c.
    for (int c = 1; c < 128; ++c) {
        const std::string word = std::string("a") + char(c) + "b";
        const bool needs = ShellQuoting::needsShellQuoting(std::string(1, char(c)));
        // A character's verdict alone must match its verdict between two letters, and it must
        // match whether the safe set holds it.
        EXPECT_EQ(ShellQuoting::needsShellQuoting(word), needs) << c;
        EXPECT_EQ(safe.find(char(c)) == std::string_view::npos, needs) << c;
        if (!needs) {
            ++bare;
            // A word that needs no quoting comes back unchanged.
            EXPECT_EQ(ShellQuoting::quoted(word), word) << c;
        }
        script += "printf '%s|' " + ShellQuoting::quoted(word) + "\n";
        expected += word + "|";
    }
    EXPECT_EQ(bare, 72);
    // The bare count and the set size must both be 72, so the safe set holds nothing beyond the
    // characters found bare here.
    EXPECT_EQ(safe.size(), 72u);
    auto result = ProcessRunner::run("/bin/sh", {"-c", script}, CancellationToken());
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, expected);
}

TEST(ShellQuotingTest, QuotesWordsAsTheRuleSays) {
    struct Case {
        std::string word;
        bool needs;
        std::string quoted;
    };
    // The empty word needs no quoting yet still quotes to ''. A single quote is written as '\'',
    // which closes the quote, adds an escaped quote and reopens: "it's" becomes 'it' then \' then
    // 's'.
    const std::vector<Case> cases = {
        {"/usr/local/bin/tool_v2-x.sh", false, "/usr/local/bin/tool_v2-x.sh"},
        {"admin@db1:/var/log/syslog", false, "admin@db1:/var/log/syslog"},
        {"100%", false, "100%"},
        {"~/notes", false, "~/notes"},
        {"", false, "''"},
        {"it's", true, "'it'\\''s'"},
        {"/tmp/a b.txt", true, "'/tmp/a b.txt'"},
        {"/tmp/c.txt", false, "/tmp/c.txt"},
        {"*.log", true, "'*.log'"},
        {"$HOME", true, "'$HOME'"},
        {"a\\b", true, "'a\\b'"},
        {"tab\there", true, "'tab\there'"},
        {"café", true, "'café'"},
        {"''", true, "''\\'''\\'''"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShellQuoting::needsShellQuoting(c.word), c.needs) << c.word;
        EXPECT_EQ(ShellQuoting::quoted(c.word), c.quoted) << c.word;
    }
}

TEST(ShellQuotingTest, RandomWordsSurviveARealShell) {
    std::mt19937 random(20240611);
    const std::vector<std::string> pieces = {"'", "\"",   "\\", "$", "`", "$(id)", " ", "\t", "\n",
                                             "*", "?",    "[",  "]", "{", "}",     "~", "!",  "#",
                                             ";", "&",    "|",  "<", ">", "(",     ")", "-",  "--",
                                             "é", "日本", "😀",  "%", "=", "a",     "Z", "0"};
    std::string script;
    std::string expected;
    for (int i = 0; i < 300; ++i) {
        std::string word;
        // Lengths run from 0 to 12 pieces, so empty words are drawn too, along with whitespace,
        // newlines, metacharacters and multibyte UTF-8.
        int length = std::uniform_int_distribution<int>(0, 12)(random);
        for (int k = 0; k < length; ++k)
            word +=
                pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        // "~" is in the safe set on purpose: a leading one stays unquoted so that the shell
        // expands it to the home folder, which the callers rely on.
        if (!word.empty() && word.front() == '~') word = "a" + word;
        // The %s format prints its argument as is, so backslashes and newlines inside a word reach
        // the output unchanged.
        script += "printf '%s|' " + ShellQuoting::quoted(word) + "\n";
        expected += word + "|";
    }
    auto result = ProcessRunner::run("/bin/sh", {"-c", script}, CancellationToken());
    EXPECT_EQ(result.status, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, expected);
}
