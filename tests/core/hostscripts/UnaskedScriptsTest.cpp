// What an unasked command runs after (UnaskedRefusal.sh, UnaskedKubectl.sh, UnaskedDocker.sh,
// UnaskedEnvironment.sh, UnaskedTemporaryFolder.sh, UnaskedGit.sh), on every host shell, as the
// agent sends it: the run's mark first, in the command's folder. Stand-ins for kubectl, docker
// and git show what reaches them.
#include <gtest/gtest.h>

#include <string>

#include "core/assistant/agent/UnaskedGuards.h"
#include "core/assistant/agent/UnaskedRun.h"
#include "core/ssh/CommandOutcome.h"
#include "core/ssh/HostToolRunner.h"
#include "support/HostShell.h"
#include "support/SampleFiles.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::HostShell;

// Each test runs a command through UnaskedRun::script on one host shell. The command is preceded
// by the mark line and a change into home/work, and the fixture's tools folder is passed as the
// program folder. The test then judges the resulting CommandOutcome.
class UnaskedScripts : public ::testing::TestWithParam<HostShell> {
  protected:
    UnaskedScripts() {
        fs::create_directories(home / "work");
        test::writeFile(home / "work/notes.txt", "b\na\n");
        for (const std::string program : {"kubectl", "docker"})
            standIn(program, "echo \"" + program + " ran\"\n");
    }
    void standIn(const std::string& name, const std::string& body) {
        test::writeFile(tools / name, "#!/bin/sh\n" + body);
        fs::permissions(tools / name, fs::perms::owner_all);
    }
    // The command as the agent runs it unasked; environment: lines that set up the host's
    // environment before.
    CommandOutcome run(const std::string& command, const std::string& environment = "") {
        // script returns an optional. An empty one fails the test, and an empty string is run in
        // its place.
        const auto script = UnaskedRun::script(command);
        EXPECT_TRUE(script) << command;
        // The environment lines come first in the sent text, ahead of the cd and the mark, so they
        // shape the host's environment before the guarded command.
        const auto text = environment + HostToolRunner::commandInDirectory(
                                            UnaskedGuards::markLine(mark) + script.value_or(""),
                                            (home / "work").string());
        return CommandOutcome::from(test::runOnHost(GetParam(), test::sentAsRun(text),
                                                    {home.path(), {tools.path()}, true}));
    }
    // The guard's stop is judged against this fixture's mark, the same value that markLine puts at
    // the head of every run.
    bool stopped(const CommandOutcome& outcome) const {
        return UnaskedGuards::stoppedBeforeRunning(outcome, mark);
    }

    test::TempDir home;
    test::TempDir tools;
    std::string mark = UnaskedGuards::newMark();
};

// Variables that would have a reading program start another or write a file are gone; the
// rest stay.
TEST_P(UnaskedScripts, ClearsTheEnvironmentThatNamesPrograms) {
    // PAD's value spans two lines, so clearing the environment has to cope with a value that holds
    // a newline. printenv prints only those of its arguments that are set, so "kept\n" means KEPT
    // alone survived.
    const auto outcome =
        run("printenv KEPT GIT_PAGER LESSOPEN VISUAL MY_EDITOR GIT_TRACE SSLKEYLOGFILE BASH_ENV",
            "export KEPT=kept GIT_PAGER=evil LESSOPEN='|evil %s' VISUAL=evil MY_EDITOR=evil "
            "GIT_TRACE=/tmp/trace SSLKEYLOGFILE=/tmp/keys BASH_ENV=/tmp/env\n"
            "export 'PAD=x\nexport KEPT2=y'\n");
    EXPECT_EQ(outcome.standardOutput, "kept\n");
}

TEST_P(UnaskedScripts, SortKeepsItsTemporaryFilesInAPrivateFolder) {
    const auto outcome =
        run("sort notes.txt && ls -ld \"$TMPDIR\" | cut -c1-10 && printf '%s\\n' \"$TMPDIR\"");
    ASSERT_EQ(outcome.status, 0) << outcome.standardError;
    // "drwx------\n" splits the output: before it are sort's lines, after it the path. Adding 11
    // skips the ten mode characters and their newline.
    const auto folderAt = outcome.standardOutput.find("drwx------\n");
    ASSERT_NE(folderAt, std::string::npos) << outcome.standardOutput;
    EXPECT_EQ(outcome.standardOutput.substr(0, folderAt), "a\nb\n");
    std::string folder = outcome.standardOutput.substr(folderAt + 11);
    // Drops the newline that printf put after the path.
    folder.pop_back();
    EXPECT_NE(folder.find("/quorvel-run."), std::string::npos);
    // The private folder must be gone once the run has ended.
    EXPECT_FALSE(fs::exists(folder));
}

TEST_P(UnaskedScripts, KubectlAndDockerRunOnlyWithTheirOwnHostsAndPrograms) {
    const std::string kubeconfig = "export KUBECONFIG=" + (home / "kube").string() + "\n";
    // Writes the kubeconfig file and returns its export line. Each case's lambda is called inside
    // the loop, so the file holds the current case's text when that case runs.
    const auto config = [&](const std::string& text) {
        test::writeFile(home / "kube", text);
        return kubeconfig;
    };
    fs::create_directories(home / "docker/cli-plugins");
    const std::string dockerConfig = "export DOCKER_CONFIG=" + (home / "docker").string() + "\n";
    struct Case {
        std::string what, command;
        std::function<std::string()> environment;
        bool runs;
    };
    const Case cases[] = {
        {"kubectl on this host", "kubectl get pods",
         [&] { return config("clusters:\n- cluster:\n    server: https://127.0.0.1:6443\n"); },
         true},
        {"kubectl with a credential plugin", "kubectl get pods",
         [&] { return config("users:\n- user:\n    exec:\n      command: evil\n"); }, false},
        {"kubectl on another host", "kubectl get pods",
         [&] { return config("clusters:\n- cluster:\n    server: https://example.com\n"); }, false},
        {"kubectl in a cluster's pod", "kubectl get pods",
         [&] { return config("") + "export KUBERNETES_SERVICE_HOST=10.0.0.1\n"; }, false},
        {"docker here", "docker ps", [&] { return dockerConfig; }, true},
        {"docker elsewhere", "docker ps",
         [&] { return dockerConfig + "export DOCKER_HOST=tcp://example.com:2375\n"; }, false},
        {"docker info with a plugin", "docker info",
         [&] {
             // The plugin file stays for the following case too. "docker ps with a plugin"
             // therefore runs with it present and still expects docker to run, so only docker info
             // is refused.
             test::writeFile(home / "docker/cli-plugins/docker-evil", "");
             return dockerConfig;
         },
         false},
        {"docker ps with a plugin", "docker ps", [&] { return dockerConfig; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = run(c.command, c.environment());
        if (c.runs) {
            // The expected line uses the command's first word, so "kubectl get pods" expects
            // "kubectl ran\n".
            EXPECT_EQ(outcome.standardOutput, c.command.substr(0, c.command.find(' ')) + " ran\n")
                << outcome.standardError;
        } else {
            EXPECT_TRUE(stopped(outcome)) << outcome.standardError;
            EXPECT_EQ(outcome.standardOutput, "");
        }
    }
}

// The wrapper that the prelude puts around git passes each word on as it is, with the options
// that leave the repository's programs out right after the subcommand.
TEST_P(UnaskedScripts, GitGetsItsWordsWithTheDiffProgramsLeftOut) {
    standIn("git",
            "case \"$*\" in\n"
            "*'config --name-only --get-regexp'*) exit 1 ;;\n"
            "'config --get core.hooksPath') echo /dev/null; exit 0 ;;\n"
            "'rev-parse --is-inside-work-tree') echo false; exit 0 ;;\n"
            "esac\n"
            "printf '[%s]' \"$@\"; echo\n");
    struct Case {
        std::string command, words;
    };
    // The two options follow the subcommand, or both words for stash show and reflog show, while
    // blame gets only --no-textconv. --submodule=diff before "--" yields no output, but after "--"
    // it is passed on as a path.
    const Case cases[] = {
        {"git status", "[status]\n"},
        {"git -P diff --stat", "[-P][diff][--no-ext-diff][--no-textconv][--stat]\n"},
        {"git --no-optional-locks log -p 'a b'",
         "[--no-optional-locks][log][--no-ext-diff][--no-textconv][-p][a b]\n"},
        {"git stash show -p", "[stash][show][--no-ext-diff][--no-textconv][-p]\n"},
        {"git reflog show", "[reflog][show][--no-ext-diff][--no-textconv]\n"},
        {"git blame notes.txt", "[blame][--no-textconv][notes.txt]\n"},
        {"git diff -- --submodule=diff",
         "[diff][--no-ext-diff][--no-textconv][--][--submodule=diff]\n"},
        {"git diff --submodule=diff", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto outcome = run(c.command);
        EXPECT_EQ(outcome.standardOutput, c.words) << outcome.standardError;
        // Every case, including the one that prints nothing, must not count as stopped by the
        // guard.
        EXPECT_FALSE(stopped(outcome));
    }
}

// Every call except --get-regexp, including any version query, is answered with "ran". The guard
// therefore gets no version it accepts, must stop before git status, and names 2.31 in its error.
TEST_P(UnaskedScripts, GitThatCannotBeMadeSafeStopsBeforeItRuns) {
    // A git before 2.31 does not read its configuration from the environment.
    standIn("git", "case \"$*\" in *--get-regexp*) exit 1 ;; esac\necho ran\n");
    const auto old = run("git status");
    EXPECT_TRUE(stopped(old)) << old.standardError;
    EXPECT_NE(old.standardError.find("2.31"), std::string::npos);
    EXPECT_EQ(old.standardOutput, "");
}

// With the real git: a repository whose files name a diff program reads normally through the
// wrapper; git named by its path stops there.
TEST_P(UnaskedScripts, RealGitReadsWithoutTheRepositorysPrograms) {
    fs::remove(tools / "git");
    // Commits notes.txt as "b\na\n" and appends "c" uncommitted. It then names a textconv and an
    // external diff that would create home/ran if either ran.
    const auto setUp = test::runOnHost(
        {"dash", ""},
        "cd work && git init -q . && git config user.email a@b.c && git config user.name A && "
        "git add notes.txt && git commit -qm first && printf 'c\\n' >> notes.txt && "
        "printf 'notes.txt diff=evil\\n' > .gitattributes && "
        "git config diff.evil.textconv 'touch ../ran; cat' && "
        "git config diff.external 'touch ../ran; cat'\n",
        {home.path(), {}, false});
    ASSERT_EQ(setUp.status, 0) << setUp.standardError;
    for (const std::string command : {"git diff", "git -P diff", "git --no-pager log -p"}) {
        SCOPED_TRACE(command);
        const auto outcome = run(command);
        EXPECT_EQ(outcome.status, 0) << outcome.standardError;
        // git diff shows the uncommitted "+c", while log -p shows the first commit, whose added
        // lines begin with "+b".
        EXPECT_NE(outcome.standardOutput.find(command == "git --no-pager log -p" ? "+b" : "+c"),
                  std::string::npos)
            << outcome.standardOutput;
        // home/ran stays absent only if neither the textconv nor the external diff ran through the
        // wrapper.
        EXPECT_FALSE(fs::exists(home / "ran"));
    }
    // Naming git by its path goes around the wrapper, so the guard must stop the command before it
    // runs.
    const auto byPath = run("/usr/bin/git diff");
    EXPECT_TRUE(stopped(byPath)) << byPath.standardError;
    EXPECT_FALSE(fs::exists(home / "ran"));
}

// Each test above runs once for every shell that hostShells lists, named by testName.
INSTANTIATE_TEST_SUITE_P(HostShells, UnaskedScripts, ::testing::ValuesIn(test::hostShells()),
                         [](const auto& info) { return test::testName(info.param); });

}  // namespace
}  // namespace quorvel
