#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/app/CommandLineInfo.h"
#include "platform/CommandSandbox.h"

namespace quorvel {
namespace {

struct Printed {
    std::string output;
    int status = -1;
};

Printed printedBy(const std::string& command) {
    Printed printed;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return printed;
    std::array<char, 256> buffer{};
    while (auto read = std::fread(buffer.data(), 1, buffer.size(), pipe))
        printed.output.append(buffer.data(), read);
    printed.status = ::pclose(pipe);
    return printed;
}

TEST(CommandLineInfo, AnswersOnlyTheInformationalOptions) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"ssh://admin@db1"}, std::nullopt},
        {{"--help"}, CommandLineInfo::helpText()},
        {{"-h"}, CommandLineInfo::helpText()},
        {{"--version"}, CommandLineInfo::versionText()},
        {{"ssh://db1", "--version"}, CommandLineInfo::versionText()},
        {{"--", "--help"}, std::nullopt},
        {{"--helpme"}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto answer = CommandLineInfo::answer(c.arguments);
        ASSERT_EQ(answer.has_value(), c.text.has_value()) << testing::PrintToString(c.arguments);
        if (answer) {
            EXPECT_EQ(answer->text, *c.text);
            EXPECT_EQ(answer->exitStatus, 0);
        }
    }
}

// The program itself prints and ends: with no display and no data folder it cannot have
// opened a window or the store.
TEST(CommandLineInfo, TheProgramPrintsAndExits) {
    for (const char* option : {"--help", "--version"}) {
        const std::string command = std::string(
                                        "env -u DISPLAY -u WAYLAND_DISPLAY HOME=/nonexistent "
                                        "XDG_DATA_HOME=/nonexistent timeout 120 ") +
                                    QUORVEL_BINARY + " " + option;
        const auto printed = printedBy(command);
        EXPECT_EQ(printed.status, 0) << option;
        EXPECT_EQ(printed.output, std::string(option) == "--help" ? CommandLineInfo::helpText()
                                                                  : CommandLineInfo::versionText());
    }
}

// The version says whether the agent's unasked commands run in a sandbox here: without bwrap
// to be found, they run without one, and it says why.
TEST(CommandLineInfo, TheVersionSaysWhetherUnaskedCommandsRunInASandbox) {
    const std::string command =
        std::string("timeout 120 env PATH=/nonexistent ") + QUORVEL_BINARY + " --version";
    const auto printed = printedBy(command);
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.output,
              "Quorvel " QUORVEL_VERSION
              "\nCommands the agent runs unasked on this computer run without a sandbox: "
              "bwrap is not installed.\n");
    EXPECT_EQ(
        CommandLineInfo::versionText().find("run in a sandbox (bubblewrap)") != std::string::npos,
        !CommandSandbox::unavailable().has_value());
}

}  // namespace
}  // namespace quorvel
