#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ProcessRunner.h"
#include "support/DropbearFixture.h"
#include "support/SshdFixture.h"

namespace quorvel {
namespace {

// The command's output on the host, through ssh as the program's own jobs reach it.
ProcessRunner::Result onHost(const std::string& destination, int port, const std::string& command) {
    return ProcessRunner::run(
        "/usr/bin/ssh", {"-o", "BatchMode=yes", "-p", std::to_string(port), destination, command},
        CancellationToken());
}

// Each account's sessions run in its own login shell, from its own home.
TEST(TestHosts, ShellAccountsLogInToTheirShells) {
    auto& sshd = test::SshdFixture::shared();
    for (const char* shell : {"zsh", "fish", "tcsh", "mksh"}) {
        const auto account = sshd.shellAccount(shell);
        if (!account) {
            ADD_FAILURE() << shell << " is not installed (scripts/bootstrap installs it)";
            continue;
        }
        const auto result = onHost(account->destination(), sshd.port(), "echo $SHELL; pwd");
        EXPECT_EQ(result.standardOutput,
                  "/usr/bin/" + std::string(shell) + "\n" + account->home + "\n")
            << shell << ": " << result.standardError;
    }
}

// The chrooted account meets busybox alone: no /proc, no cksum, sftp inside the server.
TEST(TestHosts, BusyboxAccountHasASmallUserland) {
    auto& sshd = test::SshdFixture::shared();
    const auto& account = sshd.busyboxAccount();
    const auto result =
        onHost(account.destination(), sshd.port(),
               "ls /proc; command -v cksum || echo no-cksum; readlink /bin/ls; echo $HOME");
    EXPECT_EQ(result.standardOutput, "no-cksum\n/bin/busybox\n/root\n") << result.standardError;
    EXPECT_NE(result.standardError.find("/proc"), std::string::npos) << result.standardError;
    EXPECT_TRUE(sshd.busyboxTmpIsSmall()) << "no tmpfs could be mounted for its /tmp";
}

// Dropbear serves a busybox tree without sftp-server; its /tmp is small and can be made
// read-only.
TEST(TestHosts, DropbearServesABusyboxTreeWithoutSftp) {
    auto& dropbear = test::DropbearFixture::shared();
    const auto result = onHost(dropbear.destination(), dropbear.port(),
                               "ls /proc; readlink /bin/sh; df -k /tmp | tail -n 1");
    EXPECT_NE(result.standardOutput.find("/bin/busybox\n"), std::string::npos)
        << result.standardError;
    EXPECT_NE(result.standardError.find("/proc"), std::string::npos) << result.standardError;
    EXPECT_EQ(dropbear.runInside("stat -f -c '%b %S' /tmp"), "16 4096\n");
    const auto sftp = ProcessRunner::run("/usr/bin/sftp",
                                         {"-b", "-", "-o", "BatchMode=yes", "-P",
                                          std::to_string(dropbear.port()), dropbear.destination()},
                                         CancellationToken());
    EXPECT_NE(sftp.status, 0);
}

}  // namespace
}  // namespace quorvel
