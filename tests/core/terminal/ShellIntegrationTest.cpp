#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/terminal/ShellIntegration.h"
#include "core/util/CancellationToken.h"
#include "platform/ProcessRunner.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The snippet as it must reach the host's start-up files, written independently of the code.
const std::string kSnippet =
    R"SNIPPET(# Quorvel shell integration — reports the current directory (OSC 7) for drag & drop uploads
if [ -n "$ZSH_VERSION" ]; then
  _quorvel_cwd() { printf '\033]7;file://%s%s\007' "$HOST" "${PWD//\%/%25}"; }
  typeset -ga chpwd_functions
  chpwd_functions+=(_quorvel_cwd)
  _quorvel_cwd
elif [ -n "$BASH_VERSION" ]; then
  _quorvel_cwd() { printf '\033]7;file://%s%s\007' "$HOSTNAME" "${PWD//\%/%25}"; }
  PROMPT_COMMAND="_quorvel_cwd${PROMPT_COMMAND:+; $PROMPT_COMMAND}"
fi)SNIPPET";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

ProcessRunner::Result run(const std::string& path, const std::vector<std::string>& arguments) {
    return ProcessRunner::run(path, arguments, CancellationToken());
}

TEST(ShellIntegration, SnippetIsExactlyTheTenLines) {
    const auto& snippet = ShellIntegration::snippet();
    EXPECT_EQ(snippet, kSnippet);
    EXPECT_EQ(snippet.size(), 470u);
    EXPECT_EQ(g_utf8_strlen(snippet.data(), static_cast<gssize>(snippet.size())), 468);
    EXPECT_EQ(snippet.substr(0, 27), ShellIntegration::marker());
    EXPECT_EQ(&snippet, &ShellIntegration::snippet());
}

TEST(ShellIntegration, InstallCommandIsOneLineEndingInReturn) {
    const auto command = ShellIntegration::installCommand();
    const std::string head = "sh -c 'S=$(printf %s \"";
    const std::string middle =
        "\" | base64 -d); for f in \"$HOME/.zshrc\" \"$HOME/.bashrc\"; do touch \"$f\"; grep -qF "
        "\"";
    const std::string tail =
        "\" \"$f\" || printf \"\\n%s\\n\" \"$S\" >> \"$f\"; done; echo \"Quorvel shell integration "
        "installed. Run: exec $SHELL\"'";
    ASSERT_EQ(head.size(), 22u);
    ASSERT_EQ(middle.size(), 82u);
    ASSERT_EQ(tail.size(), 107u);

    ASSERT_EQ(command.size(), 22u + 628u + 82u + 27u + 107u + 1u);
    EXPECT_EQ(command.substr(0, 22), head);
    const auto base64 = command.substr(22, 628);
    EXPECT_EQ(base64.find_first_of("\r\n"), std::string::npos);
    gsize length = 0;
    guchar* bytes = g_base64_decode(base64.c_str(), &length);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), kSnippet);
    g_free(bytes);
    EXPECT_EQ(command.substr(650), middle + "# Quorvel shell integration" + tail + "\r");
}

TEST(ShellIntegration, BashReportsTheDirectoryAndKeepsAnExistingPromptCommand) {
    test::TempDir dir;
    std::ofstream(dir / "snippet") << ShellIntegration::snippet();
    const auto result = run("/bin/bash", {"-c",
                                          "PROMPT_COMMAND='echo earlier'; . \"$1\"; cd /tmp; "
                                          "eval \"$PROMPT_COMMAND\"",
                                          "bash", (dir / "snippet").string()});
    ASSERT_EQ(result.status, 0) << result.standardError;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    EXPECT_EQ(result.standardOutput,
              std::string("\x1b]7;file://") + host + "/tmp\x07" + "earlier\n");
}

class ShellIntegrationOnHost : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    void clear() {
        fs::remove(home_ / ".zshrc");
        fs::remove(home_ / ".bashrc");
    }
    // Runs the command as the remote shell would receive it when typed, without the Return.
    ProcessRunner::Result install() {
        auto command = ShellIntegration::installCommand();
        command.pop_back();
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
    EXPECT_EQ(readFile(home_ / ".zshrc"), "\n" + kSnippet + "\n");
    EXPECT_EQ(readFile(home_ / ".bashrc"), "alias ll='ls -l'\n" + kSnippet + "\n");
    EXPECT_EQ(occurrences(readFile(home_ / ".bashrc"), ShellIntegration::marker()), 1u);
}

}  // namespace
}  // namespace quorvel
