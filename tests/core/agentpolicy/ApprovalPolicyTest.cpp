/*
 * Tests the agent's permission-mode names and the approval policy's classifiers. The classifiers
 * covered are the catastrophic-pattern search over normalised command text, the allow-list check
 * and the offer of Always Allow. The allow-list check needs every program in a command to be
 * listed, with no text the shell would expand or redirect. The offer is refused for shells,
 * wrappers, interpreters and privilege tools. The last test checks that the classifiers agree when
 * several threads use them at once. Each test calls the policy functions directly with literal
 * commands and uses no fixture.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/assistant/agent/ApprovalPolicy.h"
#include "core/assistant/agent/ReadOnlyCommand.h"
#include "core/store/AgentPermissionMode.h"

using namespace quorvel;

// The mode list holds exactly three entries, with ask first and autoRun last. For each mode, id
// and rawValue must give the same text, and that text must parse back to the same mode.
TEST(AgentPermissionModeTest, RawValuesAreExactAndOrdered) {
    ASSERT_EQ(kAllAgentPermissionModes.size(), 3u);
    EXPECT_EQ(kAllAgentPermissionModes[0], AgentPermissionMode::ask);
    EXPECT_EQ(kAllAgentPermissionModes[2], AgentPermissionMode::autoRun);
    for (auto mode : kAllAgentPermissionModes) {
        EXPECT_EQ(id(mode), rawValue(mode));
        EXPECT_EQ(agentPermissionModeFromRawValue(rawValue(mode)), mode);
    }
    EXPECT_EQ(rawValue(AgentPermissionMode::autoReadOnly), "autoReadOnly");
    // Parsing is exact: the empty string, a change of case, a prefix and a leading blank all give
    // no mode.
    for (const char* text : {"", "Ask", "autoreadonly", "AUTORUN", "auto", " ask"})
        EXPECT_FALSE(agentPermissionModeFromRawValue(text).has_value()) << text;
}

TEST(ApprovalPolicyTest, CatastrophicCommandsMatchAPattern) {
    // Each of these must match a catastrophic pattern. Upper case, extra white space, quoting,
    // backslashes and a line break used as a separator do not hide the command from the search.
    for (const char* command : {
             "rm -rf /",
             "sudo rm -rf /usr",
             "ls; rm -rf /*",
             "RM -RF /",
             "dd if=x of=/dev/sda",
             "cat img > /dev/disk2",
             "mkfs.ext4 /dev/sdb1",
             "reboot",
             "init 6",
             "chmod -R 777 /",
             "chown -R me /Users",
             ":(){ :|:& };:",
             "DROP DATABASE prod;",
             "rm   -rf\t/\n",  // white space is normalised before the search
             "sudo -n shutdown -h now",
             "ls && diskutil eraseDisk x",
             "rm -rf /Library/",
             "userdel bob",
             // quoting hides nothing from the shell
             "rm -rf \"/\"",
             "r''m -rf '/'",
             "\\rm -rf /usr",
             "sudo \"reboot\"",
             "mk\\fs /dev/sdb",
             "rm -rf /u\\sr",
             // a line break ends a command as ";" does
             "ls\nrm -rf /",
             "cd /tmp\nreboot",
         })
        EXPECT_TRUE(isCatastrophicCommand(command)) << command;

    // These are near misses and must not match: a narrower path, /dev/null as the output, the word
    // only as an argument to echo or inside quotes, runlevel 60, and a device that is merely
    // listed.
    for (const char* command : {
             "rm -rf /usr/local",
             "dd of=/dev/null",
             "echo reboot",
             "init 60",
             "chown -R me /Users/me",
             "rm -rf ./build",
             "ls /dev/sda",
             "echo 'rm -rf /'",
         })
        EXPECT_FALSE(isCatastrophicCommand(command)) << command;
}

// The twelve, then the removal of a home, the root or a system directory in any operand place.
TEST(ApprovalPolicyTest, PatternListIsTheOrderedTwelveThenTheRemovalOfAHome) {
    // The list is ordered, and firstCatastrophicMatch gives the zero-based index of the first
    // pattern that matches. So "reboot" hits entry 4, and "rm -rf ~" matches only the last entry,
    // 12.
    const auto& patterns = catastrophicPatterns();
    ASSERT_EQ(patterns.size(), 13u);
    EXPECT_EQ(firstCatastrophicMatch("rm -rf ~"), 12u);
    // The lookahead excludes /dev/null and /dev/zero, which is why "dd of=/dev/null" above is not
    // catastrophic.
    EXPECT_EQ(patterns[1], R"(\bof=/dev/(?!null|zero))");
    EXPECT_EQ(firstCatastrophicMatch("reboot"), 4u);
    EXPECT_EQ(firstCatastrophicMatch("chown -R me /Users"), 8u);
}

TEST(ApprovalPolicyTest, NormalisedTextHasSingleBlanks) {
    // Runs of spaces, tabs and line breaks collapse to one space, and both ends are trimmed, so
    // all-blank text becomes empty.
    EXPECT_EQ(normalizedCommandText("  ls \t -la\n\n/var  "), "ls -la /var");
    EXPECT_EQ(normalizedCommandText(" \n "), "");
}

TEST(ApprovalPolicyTest, AllowListNeedsEveryProgramAndNoHiddenText) {
    // ls is not on this list, so a plain "ls" fails even though it is harmless.
    const std::set<std::string> allowed{"git", "grep", "tail", "brew"};
    struct Case {
        std::string command;
        bool passes;
    } cases[] = {
        {"git log", true},
        {"/usr/bin/git status", true},
        {"  git   diff  ", true},
        {"git log | grep fix | tail -n 3", true},
        {"git log 2>/dev/null", true},
        {"FOO=1 git log", true},
        {"'git' log", true},
        {"git log | sh", false},
        {"git log; rm -rf x", false},
        {"sudo git log", false},
        {"git log $(rm x)", false},
        {"git log `rm x`", false},
        {"git log ${X}", false},
        {"git diff <(rm x)", false},
        {"git log >(rm x)", false},
        {"git log > out", false},
        {"git log >> /dev/nullx", false},
        {"git log\nrm x", false},
        {"LD_PRELOAD=/tmp/x.so git log", false},
        {"GIT_SSH_COMMAND=sh git fetch", false},
        {"g* log", false},
        {"./git log", false},
        {"/tmp/git log", false},
        {"HOME=/tmp/x git log", false},
        {"git log $[x]", false},
        {std::string("git log") + '\0' + "; rm x", false},
        {"ls", false},
        {"", false},
    };
    // Redirecting to /dev/null and a plain assignment still pass. Substitutions, piping into sh,
    // writing to a file, assignments such as LD_PRELOAD or HOME, globbed or relative program
    // names, an embedded NUL and the empty command all fail.
    for (const auto& c : cases)
        EXPECT_EQ(isAllowedByAllowList(c.command, allowed), c.passes) << c.command;
}

TEST(ApprovalPolicyTest, ShellsWrappersInterpretersAndPrivilegeToolsAreNeverListed) {
    // Each of these runs another program or code of its own choosing, or is a program the rules do
    // not know, such as make, so none may be offered.
    for (const char* command : {"sh -c 'ls'",
                                "bash x.sh",
                                "env ls",
                                "xargs rm",
                                "sudo apt update",
                                "doas ls",
                                "nohup x",
                                "timeout 5 x",
                                "python3 x.py",
                                "perl -e 1",
                                "awk 'BEGIN { system(\"x\") }'",
                                "node x",
                                "ls | sh",
                                "find . -exec rm {} ;",
                                "git log $(x)",
                                "echo 'open",
                                "/opt/x/bash -c ls",
                                "./python x",
                                "setpriv --reuid=0 ls",
                                "vim -c '!rm x'",
                                "make",
                                "ip | ed"})
        EXPECT_FALSE(mayOfferAlwaysAllow(command)) << command;
    // Even when such a name got into the list, it lets nothing through.
    EXPECT_FALSE(isAllowedByAllowList("sh -c 'rm -rf ~'", {"sh"}));

    // A known program given by absolute path with extra blanks may be offered. "brew update" may
    // not, although brew is known.
    EXPECT_TRUE(mayOfferAlwaysAllow("  /usr/local/bin/brew  list"));
    // A program the rules do not know, a script by path among them, is never offered.
    EXPECT_TRUE(allowListEntries("./deploy.sh --dry-run").empty());
    EXPECT_FALSE(isAllowedByAllowList("./deploy.sh", {"./deploy.sh"}));
    EXPECT_FALSE(mayOfferAlwaysAllow("brew update"));
    // A program named twice yields one entry, in order of first appearance.
    EXPECT_EQ(allowListEntries("git log | grep x | git show"),
              (std::vector<std::string>{"git", "grep"}));
    EXPECT_TRUE(allowListEntries("sudo systemctl restart x").empty());
    // The assignment is skipped, the path is stripped, and each segment's program is listed in
    // order.
    EXPECT_EQ(commandPrograms("FOO=1 /usr/bin/git log && ls"),
              (std::vector<std::string>{"git", "ls"}));
}

// The tables are built on first use; classifying from several threads at once must agree.
TEST(ApprovalPolicyTest, ClassifiersAgreeAcrossThreads) {
    // Eight threads each classify 200 times. Each thread counts failures in its own slot, so no
    // two threads write the same element, and every count must be zero after the joins.
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&failures, t] {
            for (int i = 0; i < 200; ++i) {
                if (!isReadOnlyCommand("ls -la | grep x") || isReadOnlyCommand("sed -i x f") ||
                    !isCatastrophicCommand("rm -rf /") || isCatastrophicCommand("ls"))
                    ++failures[static_cast<std::size_t>(t)];
            }
        });
    for (auto& thread : threads) thread.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}
