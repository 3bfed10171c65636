// The positive reading: a command runs unasked only when every word of it is one the program
// table knows to only read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ReadOnlyCommandRows.h"
#include "core/assistant/agent/ProgramRules.h"
#include "core/assistant/agent/ReadOnlyCommand.h"

using namespace quorvel;

namespace {

void expectAll(const std::vector<std::string>& commands, bool readOnly) {
    for (const auto& command : commands)
        EXPECT_EQ(isReadOnlyCommand(command), readOnly) << "command: [" << command << "]";
}

std::string join(const KnownReading& reading) {
    std::string text = reading.program;
    for (const auto& word : reading.subcommand) text += " " + word;
    return text;
}

}  // namespace

// Options, operand positions and forms that the table does not list: the program's parser
// may read them as something that writes, mounts, reaches or runs.
TEST(ProgramTableTest, WordsTheTableDoesNotKnowAsk) {
    expectAll(
        {
            "systemctl status x --image=disk.raw",  // mounts an image
            "systemctl --root=/srv/x status",
            "systemctl status x --host=h",
            "xxd in -b",  // after an operand, xxd reads -b as its output file
            "xxd -b in out",
            "git config user.name --get=x",
            "git config user.name x",
            "file -p f",  // puts the access time back: a write
            "file -z f",  // starts decompressors
            "git log --remerge-diff",
            "git log --diff-merges=remerge",
            "git log --textconv",
            "git log --show-signature",
            "git diff --submodule=diff",
            "git status --help",       // runs man, which writes its cache
            "zgrep -f patterns f.gz",  // the script copies the patterns to a temporary file
            // getopt would take an abbreviation of an option the table does not know
            "ls --hyp=always",
            "sort --out=x f",
            "git log --outp=x",
            // unknown options, also inside a cluster, and a value that looks like an option
            "cat --foo f",
            "ls -l@ x",
            "sort -rT /tmp f",
            "sed -nf script f",
            "grep -e -x f",
            "journalctl -n --vacuum-size=1",
            "env FOO=1 -i",
            "uniq -c in out",
            "date --set=tomorrow",
            "git branch -l new",
            "git tag v1",
            "git tag -a v1 -m x",
            "git stash",
            "git stash drop",
            "git reflog expire --all",
            "git reflog delete HEAD@1",
            "git remote show origin",
            "kubectl get pods -f https://example.com/x.yaml",
            "docker container exec web sh",
            "docker ps -H ssh://x",
            "dpkg -i x.deb",
            "mount -l",
            "ip -batch cmds",
            "ip -br a add 10.0.0.1/24 dev eth0",
        },
        false);
}

// Everyday reading commands that asked before the table listed their forms.
TEST(ProgramTableTest, EverydayReadingsRunUnasked) {
    expectAll(quorvel::test::everydayReadingRows(), true);
}

// test and [ evaluate only their file and string tests unasked: bash's -v and -R evaluate an
// array subscript, and arithmetic comparisons take plain numbers only.
TEST(ProgramTableTest, TestBuiltinKnowsOnlyFileAndStringOperators) {
    expectAll({"[ -v x ]", "[ -R x ]", "test -v 'a[1]'", "[ 'a[1]' -eq 1 ]", "test x -lt 'a[2]'",
               "[ -e x", "[ -e *.txt ]", "[ -q x ]"},
              false);
}

TEST(ProgramTableTest, TarListsOnlyLocalArchives) {
    expectAll({"tar xf a.tar", "tar cf a.tar dir", "tar t", "tar tf host:a.tar",
               "tar -tf user@host:/a.tar", "tar -tf a.tar --to-command=sh", "tar -t -I sh -f a.tar",
               "tar tf a.tar --use-compress-program=sh", "tar -tf a.tar --use=sh",
               "tar -tf a.tar -C /", "tar tOf a.tar"},
              false);
    expectAll({"tar -tf 10:30.tar --force-local"}, true);
}

// gawk opens /inet/… as network connections, also as operands, and getline < reads a file
// whose name the program may compute.
TEST(ProgramTableTest, AwkProgramsThatMayReachAnotherHostAsk) {
    expectAll({"awk '{print}' /inet/tcp/0/example.com/80", "awk '{ getline l < $1; print l }' f",
               "awk 'BEGIN { getline l < \"/etc/hosts\"; print l }'",
               "awk 'BEGIN { ARGV[1] = \"/in\" \"et/tcp/0/example.com/80\"; ARGC = 2 } 1'",
               "awk -f prog.awk f"},
              false);
}

// Variables before a command: only the known harmless ones and plain one-word names pass.
TEST(ProgramTableTest, AssignmentsThatAProgramReadsAsConfigurationAsk) {
    expectAll({"OPENSSL_CONF=evil.cnf ls", "http_proxy=http://x ls", "POSIXLY_CORRECT=1 uniq in -c",
               "MYTOOL_CONFIG=x ls", "LESSOPEN='|x %s' ls", "TMPDIR=/x sort f", "GIT_DIR=x git log",
               "PAGER=x git log", "SSLKEYLOGFILE=x ls", "ZSTD_CLEVEL=1 ls"},
              false);
    expectAll(quorvel::test::harmlessAssignmentRows(), true);
}

// The table as other tools see it: what it lists is read as listed, and what must never run
// unasked is not in it.
TEST(ProgramTableTest, KnownReadingsAreReadAsListed) {
    const auto readings = knownReadOnlyReadings();
    ASSERT_FALSE(readings.empty());
    bool sawGitLog = false;
    for (const auto& reading : readings) {
        EXPECT_NE(reading.program, "rm");
        // What writes, runs or reaches, per program.
        std::vector<std::string> never;
        if (reading.program == "git")
            never = {"--output",
                     "--remerge-diff",
                     "--ext-diff",
                     "--textconv",
                     "--show-signature",
                     "--submodule",
                     "--open-files-in-pager",
                     "-O"};
        if (reading.program == "systemctl" || reading.program == "journalctl")
            never = {"--root", "--image", "--host", "-H", "--machine", "-M", "--cursor-file"};
        if (reading.program == "sed") never = {"-i", "--in-place", "-f", "--file"};
        if (reading.program == "xxd") never = {"-r", "-revert"};
        if (reading.program == "kubectl" || reading.program == "docker")
            never = {"--kubeconfig", "--server", "--context", "--host", "-H", "--config"};
        for (const auto& option : reading.options) {
            EXPECT_TRUE(option.values == 0 || option.values == 1);
            EXPECT_EQ(std::count(never.begin(), never.end(), option.name), 0)
                << join(reading) << " " << option.name;
        }
        if (join(reading) == "git log") {
            sawGitLog = true;
            auto has = [&](const std::string& name, int values) {
                return std::any_of(
                    reading.options.begin(), reading.options.end(),
                    [&](const KnownOption& o) { return o.name == name && o.values == values; });
            };
            EXPECT_TRUE(has("--oneline", 0));
            EXPECT_TRUE(has("-n", 1));
        }
    }
    EXPECT_TRUE(sawGitLog);

    // Each listed option, given alone with a plain value, is accepted by the classifier for
    // the readings that check nothing beyond their options.
    for (const char* program : {"ls", "grep", "systemctl", "journalctl", "git", "docker", "kubectl",
                                "dpkg", "df", "du", "ss", "lsblk"}) {
        for (const auto& reading : readings) {
            if (reading.program != program || join(reading) == "git config" ||
                join(reading) == "git remote show" || join(reading) == "git branch" ||
                join(reading) == "git tag")
                continue;
            for (const auto& option : reading.options) {
                std::string command = join(reading) + " " + option.name;
                if (option.values == 1) command += " 1";
                EXPECT_TRUE(isReadOnlyCommand(command)) << command;
            }
        }
    }
}
