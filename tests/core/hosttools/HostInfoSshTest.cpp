// The status script over ssh, against a real OpenSSH server on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>

#include "core/hosttools/HostInfoRunner.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/ListingError.h"
#include "core/ssh/SSHArguments.h"
#include "support/SshMaster.h"
#include "support/SshdFixture.h"

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// A port on 127.0.0.1 that nothing listens on: taken from the kernel, then given back.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string sessionId() {
    std::random_device device;
    std::ostringstream id;
    id << std::hex << (device() | 0x10000000u) << "-0000-4000-8000-000000000000";
    return id.str();
}

}  // namespace

TEST(HostInfoSshTest, ReadsTheHostOverTheTabsSharedConnection) {
    auto& server = test::SshdFixture::shared();
    const auto socket = ConnectionSharing::muxSocketPath(sessionId());
    ASSERT_TRUE(socket);
    auto arguments = ConnectionSharing::sshMasterOptions(*socket);
    auto target = SSHArguments::forHost(server.user(), server.host(), server.port());
    arguments.insert(arguments.end(), target.begin(), target.end());
    test::SshMaster master(arguments);
    ASSERT_TRUE(master.waitForSocket(*socket)) << master.output();

    const HostInfoRunner remote{HostInfoRunner::Remote{
        server.destination(), server.port(), ConnectionSharing::sshHelperOptions(*socket)}};
    const HostInfo full = remote.run(false, CancellationToken());
    // The server is this computer.
    EXPECT_EQ(full.osName, HostInfoRunner{}.run(true, CancellationToken()).osName);
    EXPECT_NE(full.updates.kind, HostInfo::UpdateCheck::Kind::notChecked);
    EXPECT_GT(full.memoryTotalBytes.value_or(0), 0);
    EXPECT_TRUE(full.cpuBusyPercent);
    EXPECT_EQ(remote.run(true, CancellationToken()).updates, HostInfo::UpdateCheck::notChecked());
}

TEST(HostInfoSshTest, UnreachableHostFailsWithSshsComplaint) {
    auto& server = test::SshdFixture::shared();
    const int port = closedPort();
    const HostInfoRunner remote{HostInfoRunner::Remote{
        server.destination(), port, ConnectionSharing::sshHelperOptions(std::nullopt)}};
    try {
        remote.run(false, CancellationToken());
        FAIL() << "the run succeeded";
    } catch (const ListingError& error) {
        EXPECT_EQ(error.message(), "ssh: connect to host 127.0.0.1 port " + std::to_string(port) +
                                       ": Connection refused");
    }
}
