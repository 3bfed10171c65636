#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"

namespace quorvel {
namespace {

struct Ending {
    const char* way;
    int signal;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.way; }

class SshdFixtureEnding : public ::testing::TestWithParam<Ending> {};

// The test sshd goes with the process that started it, even when that process dies without
// running a destructor; otherwise every crashed test binary leaves a server behind.
TEST_P(SshdFixtureEnding, TheServerGoesWithItsProcess) {
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    std::string path = QUORVEL_SSHD_FIXTURE_CRASH;
    std::string way = GetParam().way;
    std::vector<char*> argv = {path.data(), way.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    FileDescriptor input(toChild[1]);
    FileDescriptor output(fromChild[0]);

    std::string line;
    char c = 0;
    while (::read(output.get(), &c, 1) == 1 && c != '\n') line += c;
    ASSERT_FALSE(line.empty()) << "the helper did not start a server";
    const pid_t server = std::stoi(line);
    // Held before the helper dies, so a later process with the same number is never taken
    // for the server.
    FileDescriptor serverHandle(static_cast<int>(::syscall(SYS_pidfd_open, server, 0)));
    ASSERT_GE(serverHandle.get(), 0);

    ASSERT_EQ(::write(input.get(), "go\n", 3), 3);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);

    pollfd ended{serverHandle.get(), POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 10000), 1) << "the server " << server << " outlived its process";
}

INSTANTIATE_TEST_SUITE_P(Crashes, SshdFixtureEnding,
                         ::testing::Values(Ending{"segv", SIGSEGV}, Ending{"abort", SIGABRT},
                                           Ending{"kill", SIGKILL}),
                         [](const auto& info) { return std::string(info.param.way); });

}  // namespace
}  // namespace quorvel
