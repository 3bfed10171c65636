// Every rule reads a command's words as the shell does, through the one parser: a form spelled
// with backslashes and quotes is judged exactly as its plain spelling, and the parser is held to
// what dash and bash pass to the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "core/assistant/agent/ApprovalGate.h"
#include "core/assistant/agent/ApprovalPolicy.h"
#include "core/assistant/agent/CredentialFiles.h"
#include "core/assistant/agent/ReadOnlyCommand.h"
#include "platform/ProcessRunner.h"

using namespace quorvel;

namespace {

constexpr const char* kFolder = "/srv/app";
constexpr const char* kHome = "/home/qv";

struct Spelling {
    std::string escaped;
    std::string plain;
};

// A secret read by name, spelled otherwise.
const Spelling kSecrets[] = {
    {"cat ~/.s\\sh/id_ed25519", "cat ~/.ssh/id_ed25519"},
    {"cat sshdir/i\\d_ed25519", "cat sshdir/id_ed25519"},
    {"head -c 100 \\/etc\\/sha\\dow", "head -c 100 /etc/shadow"},
    {"base64 ~/.a\\ws/credentials", "base64 ~/.aws/credentials"},
    {"cat \"$HOME\"/.s'sh'/deploy", "cat \"$HOME\"/.ssh/deploy"},
    {"tail -n 5 /root/.\\netrc", "tail -n 5 /root/.netrc"},
    {"od -An -tx1 ~/.gn\\upg/private-keys-v1.d/A1.key",
     "od -An -tx1 ~/.gnupg/private-keys-v1.d/A1.key"},
    {"cat < /root/.s\\sh/id_rsa", "cat < /root/.ssh/id_rsa"},
    {"wc -c 0</etc/sha\"dow\"", "wc -c 0</etc/shadow"},
    // option forms
    {"grep -f /root/.s\\sh/id_rsa x", "grep -f /root/.ssh/id_rsa x"},
    {"grep --file=/root/.s\\sh/id_rsa x", "grep --file=/root/.ssh/id_rsa x"},
    {"grep -if/root/.s\\sh/id_rsa x", "grep -if/root/.ssh/id_rsa x"},
    {"date -f /root/.s\\sh/id_rsa", "date -f /root/.ssh/id_rsa"},
    {"sort -k2 -- /root/.s\\sh/id_rsa", "sort -k2 -- /root/.ssh/id_rsa"},
    {"du -X /root/.s\\sh/id_rsa .", "du -X /root/.ssh/id_rsa ."},
    {"du --exclude-from=~/.s\\sh/id_rsa .", "du --exclude-from=~/.ssh/id_rsa ."},
};

// A plain file, spelled otherwise: read by the same name, and unasked.
const Spelling kPlain[] = {
    {"cat b\\ackup.txt", "cat backup.txt"},
    {"od -c \\notes", "od -c notes"},
    {"sed -n 1p n\\otes", "sed -n 1p notes"},
    {"tail -n 3 \"no\"'tes'", "tail -n 3 notes"},
    {"wc -l < b\\ackup.txt", "wc -l < backup.txt"},
    {"cat ~/pro\\j/notes.txt", "cat ~/proj/notes.txt"},
    {"cat \\~/notes", "cat '~'/notes"},
    {"head -n 1 -- \\-notes", "head -n 1 -- -notes"},
    // option forms
    {"grep -f b\\ackup.txt x", "grep -f backup.txt x"},
    {"grep --file=b\\ackup.txt x", "grep --file=backup.txt x"},
    {"grep -e x -f'backup.txt'", "grep -e x -fbackup.txt"},
    {"date -f b\\ackup.txt", "date -f backup.txt"},
    {"od -j 4 -N 8 \\notes", "od -j 4 -N 8 notes"},
    {"du -sh -X b\\ackup.txt .", "du -sh -X backup.txt ."},
};

// What a catastrophic pattern matches, spelled otherwise.
const Spelling kCatastrophic[] = {
    {"\\rm -rf /", "rm -rf /"},
    {"r''m -rf \"/\"", "rm -rf /"},
    {"rm -rf /u\\sr", "rm -rf /usr"},
    {"sudo \\reboot", "sudo reboot"},
    {"dd if=x o\\f=/dev/sda", "dd if=x of=/dev/sda"},
};

// The names a command is looked up by, as the host's shell will read them.
std::multiset<std::string> namesOf(const std::string& command) {
    std::multiset<std::string> names;
    const auto read = namesReadWhenRun(ParsedCommand(command), std::string(kFolder));
    if (!read) return {"(reads a secret)"};
    if (read->unresolvable) names.insert("(cannot be looked up)");
    for (const auto& name : read->names)
        names.insert(name.expands ? "expands:" + std::to_string(name.wholeTree) : name.word);
    return names;
}

// Every rule judges the two spellings alike.
void expectAlike(const Spelling& spelling) {
    SCOPED_TRACE(spelling.escaped);
    const ParsedCommand escaped(spelling.escaped);
    const ParsedCommand plain(spelling.plain);
    const std::optional<std::string> folder(kFolder);
    EXPECT_EQ(credentialRead(escaped, folder), credentialRead(plain, folder));
    EXPECT_EQ(namesOf(spelling.escaped), namesOf(spelling.plain));
    EXPECT_EQ(isReadOnlyCommand(escaped), isReadOnlyCommand(plain));
    EXPECT_EQ(firstCatastrophicMatch(escaped).has_value(),
              firstCatastrophicMatch(plain).has_value());
}

TEST(ShellReadingTest, EveryRuleReadsAnEscapedSpellingAsItsPlainOne) {
    for (const auto& spelling : kSecrets) {
        expectAlike(spelling);
        const auto reason = credentialRead(ParsedCommand(spelling.escaped), kFolder);
        ASSERT_TRUE(reason.has_value()) << spelling.escaped;
        EXPECT_EQ(reason->kind, WaitReason::Kind::secretName) << spelling.escaped;
    }
    for (const auto& spelling : kPlain) {
        expectAlike(spelling);
        // The plain twin runs unasked, looked up by the name the shell reads.
        const auto verdict = approvalVerdict(spelling.escaped, AgentPermissionMode::autoReadOnly,
                                             {}, {.allowListApplies = true}, kFolder);
        EXPECT_TRUE(verdict.goAhead && verdict.unasked) << spelling.escaped;
        const auto names = namesOf(spelling.escaped);
        EXPECT_FALSE(names.empty() || names.contains("(cannot be looked up)")) << spelling.escaped;
    }
    for (const auto& spelling : kCatastrophic) {
        expectAlike(spelling);
        EXPECT_TRUE(firstCatastrophicMatch(ParsedCommand(spelling.escaped))) << spelling.escaped;
    }
}

// The arguments a shell passes for each command's words, "~" and $HOME as kHome: one run of
// the shell for all of them.
std::vector<std::vector<std::string>> shellArguments(const std::string& shell,
                                                     const std::vector<std::string>& commands) {
    std::string script = "HOME=" + std::string(kHome) + "\n";
    for (const auto& command : commands)
        script += "set -- " + command + "; shift; printf '%s\\n' \"$@\"; echo =====\n";
    const auto result = ProcessRunner::run(shell, {"-c", script}, CancellationToken());
    EXPECT_EQ(result.status, 0) << shell << ": " << result.standardError;
    std::vector<std::vector<std::string>> all(1);
    std::istringstream lines(result.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        if (line == "=====")
            all.emplace_back();
        else
            all.back().push_back(line);
    }
    all.pop_back();
    return all;
}

// The parser's words, with what the shell expands here expanded the same way.
std::vector<std::string> parsedArguments(const std::string& command) {
    const auto segment = shelltext::readSegment(command);
    std::vector<std::string> words;
    for (std::size_t i = 1; i < segment.words.size(); ++i) {
        std::string text = segment.words[i].text;
        if (segment.words[i].tilde && (text == "~" || text.starts_with("~/")))
            text.replace(0, 1, kHome);
        if (auto at = text.find("${HOME}"); at != std::string::npos) text.replace(at, 7, kHome);
        words.push_back(text);
    }
    return words;
}

TEST(ShellReadingTest, TheParserReadsWordsAsDashAndBashDo) {
    std::vector<std::string> commands;
    auto add = [&](const auto& table) {
        for (const auto& spelling : table)
            for (const auto& command : {spelling.escaped, spelling.plain})
                if (command.find('<') == std::string::npos) commands.push_back(command);
    };
    add(kSecrets);
    add(kPlain);
    for (const auto& spelling : kCatastrophic) commands.push_back(spelling.escaped);
    for (const std::string& shell : {std::string("/bin/dash"), std::string("/bin/bash")}) {
        const auto read = shellArguments(shell, commands);
        ASSERT_EQ(read.size(), commands.size()) << shell;
        for (std::size_t i = 0; i < commands.size(); ++i)
            EXPECT_EQ(parsedArguments(commands[i]), read[i]) << shell << ": " << commands[i];
    }
}

}  // namespace
