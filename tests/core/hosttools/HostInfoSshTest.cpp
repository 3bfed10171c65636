// The status script over ssh, against a real OpenSSH server on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <random>
#include <sstream>

#include "core/hosttools/HostInfoRows.h"
#include "core/hosttools/HostInfoRunner.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/ListingError.h"
#include "core/ssh/SSHArguments.h"
#include "support/DropbearFixture.h"
#include "support/SshMaster.h"
#include "support/SshdFixture.h"
#include "support/StalledServer.h"

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

// A port on 127.0.0.1 that nothing listens on: taken from the kernel, then given back.
int closedPort() {
    // Binding to port 0 lets the kernel pick a free loopback port; getsockname reads it back, and
    // closing the socket leaves that port with no listener.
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
    // ORing in bit 28 keeps the first group at eight hex digits, so the id has the shape of a UUID
    // with only its first group random.
    id << std::hex << (device() | 0x10000000u) << "-0000-4000-8000-000000000000";
    return id.str();
}

}  // namespace

TEST(HostInfoSshTest, ReadsTheHostOverTheTabsSharedConnection) {
    auto& server = test::SshdFixture::shared();
    // Each test gets its own mux socket path from a fresh session id, so runs never reuse another
    // test's master connection.
    const auto socket = ConnectionSharing::muxSocketPath(sessionId());
    ASSERT_TRUE(socket);
    auto arguments = ConnectionSharing::sshMasterOptions(*socket);
    auto target = SSHArguments::forHost(server.user(), server.host(), server.port());
    arguments.insert(arguments.end(), target.begin(), target.end());
    // The master is started with the sharing options followed by the host target, and its socket
    // must appear before any runner can use it.
    test::SshMaster master(arguments);
    ASSERT_TRUE(master.waitForSocket(*socket)) << master.output();

    // The runner reaches the server only through the helper options for this socket, as a tab's
    // shared connection would.
    const HostInfoRunner remote{HostInfoRunner::Remote{
        server.destination(), server.port(), ConnectionSharing::sshHelperOptions(*socket)}};
    const HostInfo full = remote.run(false, CancellationToken());
    // The server is this computer.
    EXPECT_EQ(full.osName, HostInfoRunner{}.run(true, CancellationToken()).osName);
    EXPECT_NE(full.updates.kind, HostInfo::UpdateCheck::Kind::notChecked);
    EXPECT_GT(full.memoryTotalBytes.value_or(0), 0);
    EXPECT_TRUE(full.cpuBusyPercent);
    // Over ssh as well, quick mode skips the update check.
    EXPECT_EQ(remote.run(true, CancellationToken()).updates, HostInfo::UpdateCheck::notChecked());
}

// Hosts without /proc (busybox behind OpenSSH, and Dropbear's): the disk is still read, and
// the panel says why uptime, memory and CPU are missing instead of showing bare dashes.
TEST(HostInfoSshTest, AHostWithoutProcShowsItsDiskAndSaysWhyTheRestIsMissing) {
    auto& server = test::SshdFixture::shared();
    const auto& busybox = server.busyboxAccount();
    auto& dropbear = test::DropbearFixture::shared();
    // The same checks run against the busybox account on the OpenSSH server and against the
    // Dropbear server, each on its own port.
    for (const auto& [destination, port] : {std::pair{busybox.destination(), server.port()},
                                            std::pair{dropbear.destination(), dropbear.port()}}) {
        const HostInfoRunner remote{
            HostInfoRunner::Remote{destination, port, {"-o", "BatchMode=yes"}}};
        const HostInfo info = remote.run(false, CancellationToken());
        EXPECT_GT(info.diskTotalBytes.value_or(0), 0) << destination;
        EXPECT_TRUE(info.diskFreeBytes) << destination;
        // procMissing is what leads HostInfoRows to add the note, while the disk row keeps its
        // figures rather than kMissing.
        EXPECT_TRUE(info.procMissing) << destination;
        const auto rows = HostInfoRows::from(info, info.updates);
        EXPECT_NE(rows.disk.text, HostInfoRows::kMissing) << destination;
        EXPECT_EQ(rows.note,
                  "This host has no /proc, where Linux keeps its uptime, memory and CPU figures, "
                  "so they can\u2019t be shown.")
            << destination;
    }
}

TEST(HostInfoSshTest, UnreachableHostFailsWithSshsComplaint) {
    auto& server = test::SshdFixture::shared();
    // Nothing listens on this port, so ssh itself fails to connect and its message becomes the
    // error.
    const int port = closedPort();
    const HostInfoRunner remote{HostInfoRunner::Remote{
        server.destination(), port, ConnectionSharing::sshHelperOptions(std::nullopt)}};
    try {
        remote.run(false, CancellationToken());
        FAIL() << "the run succeeded";
    } catch (const ListingError& error) {
        // The expected text is ssh's stderr line, naming host and port as ssh printed them.
        EXPECT_EQ(error.message(), "ssh: connect to host 127.0.0.1 port " + std::to_string(port) +
                                       ": Connection refused");
    }
}

// The old fault: over a connection that stopped answering, "Reading host status…" stayed for
// as long as the connection hung. The run ends at its time limit with a message instead.
TEST(HostInfoSshTest, AHostThatStopsAnsweringEndsTheRunAtItsTimeLimit) {
    auto& server = test::SshdFixture::shared();
    const auto socket = ConnectionSharing::muxSocketPath(sessionId());
    ASSERT_TRUE(socket);
    auto arguments = ConnectionSharing::sshMasterOptions(*socket);
    auto target = SSHArguments::forHost(server.user(), server.host(), server.port());
    arguments.insert(arguments.end(), target.begin(), target.end());
    test::SshMaster master(arguments);
    // The master may take up to 30 seconds to create its socket here.
    ASSERT_TRUE(master.waitForSocket(*socket, 30s)) << master.output();

    HostInfoRunner remote{HostInfoRunner::Remote{server.destination(), server.port(),
                                                 ConnectionSharing::sshHelperOptions(*socket)}};
    // A two-second limit keeps the test short; the expected message below quotes this number.
    remote.timeLimit = 2s;
    // Pausing the server process keeps the shared connection open but stops it answering; the test
    // asserts the pause took hold before running.
    test::StalledServer stall(server.serverPid());
    ASSERT_TRUE(stall.stalled());
    CancellationToken token;
    // The run happens on another thread so the test can bound its own wait at 120 seconds; past
    // that, cancelling the token and resuming the server let the run end so get can return.
    auto running = std::async(std::launch::async, [&] { return remote.run(true, token); });
    if (running.wait_for(120s) != std::future_status::ready) {
        token.cancel();
        stall.resume();
        ADD_FAILURE() << "the run waits on a host that does not answer";
    }
    try {
        // A run that hits its limit throws a ListingError naming the limit in whole seconds; a
        // CancelledError is let through because it can only follow the cancellation above, where a
        // failure is already recorded.
        running.get();
        ADD_FAILURE() << "a stalled host gave a status";
    } catch (const ListingError& error) {
        EXPECT_EQ(error.message(), "The host did not answer within 2 seconds.");
    } catch (const CancelledError&) {
    }
}
