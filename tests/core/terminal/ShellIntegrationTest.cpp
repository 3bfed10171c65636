#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/CancellationToken.h"
#include "core/terminal/ShellIntegration.h"
#include "platform/ProcessRunner.h"
#include "support/SampleFiles.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

ProcessRunner::Result run(const std::string& path, const std::vector<std::string>& arguments) {
    return ProcessRunner::run(path, arguments, CancellationToken());
}

// What the snippet and the install command do is tested by running them (below, and on the
// test server); here only their shape.
TEST(ShellIntegration, SnippetOpensWithTheMarkerOfItsVersion) {
    const auto& snippet = ShellIntegration::snippet();
    EXPECT_TRUE(snippet.starts_with(ShellIntegration::versionMarker() + " "));
    EXPECT_TRUE(ShellIntegration::versionMarker().starts_with(ShellIntegration::marker()));
    EXPECT_NE(snippet.back(), '\n');
    EXPECT_EQ(&snippet, &ShellIntegration::snippet());
}

// A shell that reads in line mode (dash, or sh before its line editor) gets at most 4095
// bytes of a line from the terminal; the rest is lost, and the quote left open.
TEST(ShellIntegration, InstallCommandIsOneLineWithoutReturn) {
    const auto command = ShellIntegration::installCommand();
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(command.find_first_of("\r\n"), std::string::npos);
    EXPECT_LT(command.size(), 4095u);
}

// Before each prompt: the directory, what ran there before, then the prompt's mark, all
// keeping the last command's status for the prompt. Before each command: its mark.
TEST(ShellIntegration, BashReportsTheDirectoryAndMarksItsPrompts) {
    test::TempDir dir;
    std::ofstream(dir / "snippet") << ShellIntegration::snippet();
    const auto result =
        run("/bin/bash", {"-c",
                          "PROMPT_COMMAND='echo earlier $?; (exit 3)'; PS0=ps0; . \"$1\"; . "
                          "\"$1\"; cd /tmp; "
                          "false; eval \"$PROMPT_COMMAND\"; echo \" status $?\"; "
                          "printf %s \"${PS0@P}\"",
                          "bash", (dir / "snippet").string()});
    ASSERT_EQ(result.status, 0) << result.standardError;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const auto prompt = std::string("\x1b]6;file:///quorvel-shell/prompt/bash/-/");
    const auto& out = result.standardOutput;
    EXPECT_TRUE(
        out.starts_with(std::string("\x1b]7;file://") + host + "/tmp\x07" + "earlier 1\n" + prompt))
        << out;
    EXPECT_TRUE(out.ends_with("\x07 status 3\n\x1b]6;file:///quorvel-shell/command\x07ps0")) << out;
    EXPECT_EQ(occurrences(out, prompt), 1u) << "sourced twice, the hooks are there once";
}

// Without zsh on the machine there is nothing to run.
TEST(ShellIntegration, ZshMarksItsPromptsAndCommands) {
    if (!fs::exists("/usr/bin/zsh")) GTEST_SKIP() << "no zsh";
    test::TempDir dir;
    std::ofstream(dir / "snippet") << ShellIntegration::snippet();
    const auto result =
        run("/usr/bin/zsh", {"-fc",
                             ". \"$1\"; . \"$1\"; cd /tmp; false; for f in $precmd_functions; "
                             "do $f; done; echo \" status $?\"; for f in $preexec_functions; do "
                             "$f; done",
                             "zsh", (dir / "snippet").string()});
    ASSERT_EQ(result.status, 0) << result.standardError;
    const auto& out = result.standardOutput;
    EXPECT_EQ(occurrences(out, "\x1b]6;file:///quorvel-shell/prompt/zsh/"), 1u) << out;
    EXPECT_TRUE(out.ends_with("\x07 status 1\n\x1b]6;file:///quorvel-shell/command\x07")) << out;
}

// Each prompt's mark tells how the shell reads a typed line at that moment: whether it
// expands history with the usual characters, and whether "#" starts a comment.
TEST(ShellIntegration, MarksSayHowTheShellReadsALine) {
    test::TempDir dir;
    std::ofstream(dir / "snippet") << ShellIntegration::snippet();
    struct Case {
        const char* shell;
        const char* options;
        const char* reading;
    };
    const Case cases[] = {
        {"/bin/bash", "set -H", "bash/!/c/"},
        {"/bin/bash", "set +H", "bash/-/c/"},
        {"/bin/bash", "set -H; histchars='!^'", "bash/x/c/"},
        {"/bin/bash", "shopt -u interactive_comments", "bash/-/-/"},
        {"/usr/bin/zsh", "setopt banghist", "zsh/!/-/"},
        {"/usr/bin/zsh", "setopt banghist interactivecomments", "zsh/!/c/"},
        {"/usr/bin/zsh", "unsetopt banghist; setopt interactivecomments", "zsh/-/c/"},
        {"/usr/bin/zsh", "setopt banghist interactivecomments; histchars='!^%'", "zsh/x/x/"},
    };
    for (const auto& [shell, options, reading] : cases) {
        if (!fs::exists(shell)) continue;
        const auto result =
            run(shell, {"-c", std::string(". \"$1\"; ") + options + "; _quorvel_prompt", "sh",
                        (dir / "snippet").string()});
        ASSERT_EQ(result.status, 0) << result.standardError;
        EXPECT_NE(result.standardOutput.find(std::string("/quorvel-shell/prompt/") + reading),
                  std::string::npos)
            << shell << " " << options << ": " << result.standardOutput;
    }
}

// fish's part marks its prompts, a cancelled line's too, and its commands.
TEST(ShellIntegration, FishReportsTheDirectoryAndMarksItsPrompts) {
    if (!fs::exists("/usr/bin/fish")) GTEST_SKIP() << "no fish";
    test::TempDir dir;
    std::ofstream(dir / "quorvel.fish") << ShellIntegration::fishSnippet();
    const auto folder = dir / "a b%c";
    fs::create_directories(folder);
    const auto result =
        run("/usr/bin/fish",
            {"--no-config", "-i", "-c",
             "source $argv[1]; source $argv[1]; emit fish_prompt; emit fish_cancel; emit "
             "fish_preexec; cd $argv[2]",
             (dir / "quorvel.fish").string(), folder.string()});
    ASSERT_EQ(result.status, 0) << result.standardError;
    const auto& out = result.standardOutput;
    const auto prompt = "\x1b]6;file:///quorvel-shell/prompt/fish/-/c/";
    EXPECT_EQ(occurrences(out, prompt), 2u) << out;
    EXPECT_NE(out.find("-2\x07\x1b]6;file:///quorvel-shell/command\x07\x1b]7;file://"),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with("/a%20b%25c\x07")) << out;
}

// Typed at a prompt of bash, zsh, dash or fish, the install command does the same.
TEST(ShellIntegration, InstallCommandReadsTheSameInEveryShell) {
    const bool withFish = fs::exists("/usr/bin/fish");
    for (const char* shell : {"/bin/bash", "/usr/bin/zsh", "/bin/dash", "/usr/bin/fish"}) {
        if (!fs::exists(shell)) continue;
        test::TempDir home;
        const auto result =
            run("/usr/bin/env", {"-u", "XDG_CONFIG_HOME", "HOME=" + home.path().string(), shell,
                                 "-c", ShellIntegration::installCommand()});
        ASSERT_EQ(result.status, 0) << shell << ": " << result.standardError;
        EXPECT_EQ(test::readFile(home / ".zshrc"), "\n" + ShellIntegration::snippet() + "\n")
            << shell;
        EXPECT_EQ(test::readFile(home / ".bashrc"), "\n" + ShellIntegration::snippet() + "\n")
            << shell;
        if (withFish) {
            EXPECT_EQ(test::readFile(home / ".config/fish/conf.d/quorvel.fish"),
                      ShellIntegration::fishSnippet() + "\n")
                << shell;
        }
    }
}

TEST(ShellIntegration, BashEncodesEveryControlCharacterAndThePercentSign) {
    test::TempDir dir;
    std::ofstream(dir / "snippet") << ShellIntegration::snippet();
    const auto folder = dir / "a\nb\x07\tc%d";
    fs::create_directories(folder);
    const auto result = run("/bin/bash", {"-c", ". \"$1\"; cd \"$2\"; _quorvel_cwd", "bash",
                                          (dir / "snippet").string(), folder.string()});
    ASSERT_EQ(result.status, 0) << result.standardError;
    const auto& out = result.standardOutput;
    EXPECT_TRUE(out.ends_with("/a%0Ab%07%09c%25d\x07")) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 0);
}

class ShellIntegrationOnHost : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    void clear() {
        fs::remove(home_ / ".zshrc");
        fs::remove(home_ / ".bashrc");
        fs::remove_all(home_ / ".config/fish");
    }
    // Runs the command as the remote shell would receive it when typed.
    ProcessRunner::Result install() {
        const auto command = ShellIntegration::installCommand();
        return run("/usr/bin/ssh",
                   {"-o", "BatchMode=yes", test::SshdFixture::shared().hostAlias(), command});
    }
    fs::path home_ = test::SshdFixture::shared().home();
};

TEST_F(ShellIntegrationOnHost, RunningTwiceAddsTheSnippetOnceToEachFile) {
    std::ofstream(home_ / ".bashrc") << "alias ll='ls -l'";  // no final line feed
    for (int round = 0; round < 2; ++round) {
        const auto result = install();
        ASSERT_EQ(result.status, 0) << result.standardError;
        EXPECT_EQ(result.standardOutput,
                  "Quorvel shell integration installed. Run: exec /bin/sh\n");
    }
    const auto& snippet = ShellIntegration::snippet();
    EXPECT_EQ(test::readFile(home_ / ".zshrc"), "\n" + snippet + "\n");
    EXPECT_EQ(test::readFile(home_ / ".bashrc"), "alias ll='ls -l'\n" + snippet + "\n");
    EXPECT_EQ(occurrences(test::readFile(home_ / ".bashrc"), ShellIntegration::marker()), 1u);
}

// The snippet as hosts got it before prompts were marked.
constexpr const char* kOlderSnippet =
    R"(# Quorvel shell integration — reports the current directory (OSC 7) for drag & drop uploads
if [ -n "$ZSH_VERSION" ]; then
  _quorvel_cwd() { printf '\033]7;file://%s%s\007' "$HOST" "$PWD"; }
  typeset -ga chpwd_functions
  chpwd_functions+=(_quorvel_cwd)
  _quorvel_cwd
elif [ -n "$BASH_VERSION" ]; then
  _quorvel_cwd() { printf '\033]7;file://%s%s\007' "$HOSTNAME" "$PWD"; }
  PROMPT_COMMAND="_quorvel_cwd${PROMPT_COMMAND:+; $PROMPT_COMMAND}"
fi)";

// An older snippet gives way to this one, and the user's own lines around it stay; a block
// the user cut short (no "fi" after the marker) is kept whole.
TEST_F(ShellIntegrationOnHost, ReplacesAnOlderSnippetAndKeepsTheRest) {
    const std::string cutShort = "# Quorvel shell integration, my own copy\nPS1='$ '\n";
    std::ofstream(home_ / ".bashrc") << "alias ll='ls -l'\n\n"
                                     << kOlderSnippet << "\nexport EDITOR=vi\n";
    std::ofstream(home_ / ".zshrc") << cutShort;
    for (int round = 0; round < 2; ++round) {
        const auto result = install();
        ASSERT_EQ(result.status, 0) << result.standardError;
    }
    const auto& snippet = ShellIntegration::snippet();
    EXPECT_EQ(test::readFile(home_ / ".bashrc"),
              "alias ll='ls -l'\n\nexport EDITOR=vi\n\n" + snippet + "\n");
    EXPECT_EQ(test::readFile(home_ / ".zshrc"), cutShort + "\n" + snippet + "\n");
    EXPECT_FALSE(fs::exists(home_ / ".bashrc.quorvel-new"));
}

}  // namespace
}  // namespace quorvel
