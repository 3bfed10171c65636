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
TEST(ShellIntegration, SnippetIsTenLinesOpeningWithTheMarker) {
    const auto& snippet = ShellIntegration::snippet();
    EXPECT_EQ(std::count(snippet.begin(), snippet.end(), '\n'), 9);
    EXPECT_NE(snippet.back(), '\n');
    EXPECT_TRUE(snippet.starts_with(ShellIntegration::marker()));
    EXPECT_EQ(&snippet, &ShellIntegration::snippet());
}

TEST(ShellIntegration, InstallCommandIsOneLineEndingInReturn) {
    const auto command = ShellIntegration::installCommand();
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(command.back(), '\r');
    EXPECT_EQ(command.find_first_of("\r\n"), command.size() - 1);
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

TEST(ShellIntegration, BashEncodesEveryControlCharacterAndThePercentSign) {
    test::TempDir dir;
    std::ofstream(dir / "snippet") << ShellIntegration::snippet();
    const auto folder = dir / "a\nb\x07\tc%d";
    fs::create_directories(folder);
    const auto result = run("/bin/bash", {"-c", ". \"$1\"; cd \"$2\"; eval \"$PROMPT_COMMAND\"",
                                          "bash", (dir / "snippet").string(), folder.string()});
    ASSERT_EQ(result.status, 0) << result.standardError;
    const auto& out = result.standardOutput;
    const std::string tail = "/a%0Ab%07%09c%25d\x07";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 0);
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
    const auto& snippet = ShellIntegration::snippet();
    EXPECT_EQ(test::readFile(home_ / ".zshrc"), "\n" + snippet + "\n");
    EXPECT_EQ(test::readFile(home_ / ".bashrc"), "alias ll='ls -l'\n" + snippet + "\n");
    EXPECT_EQ(occurrences(test::readFile(home_ / ".bashrc"), ShellIntegration::marker()), 1u);
}

}  // namespace
}  // namespace quorvel
