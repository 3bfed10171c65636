// What runs unasked on this computer runs in a sandbox that the kernel holds to: a write, a
// connection or a read of a secret place that the rules let through by mistake fails there,
// while an everyday read runs and its output arrives.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "AgentTestTabs.h"
#include "base/CancellationToken.h"
#include "core/assistant/agent/ParsedCommand.h"
#include "core/assistant/agent/UnaskedSandbox.h"
#include "core/ssh/LocalToolRunner.h"
#include "platform/CommandSandbox.h"
#include "platform/FileDescriptor.h"
#include "support/MainLoopUntil.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKey =
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\n"
    "-----END OPENSSH PRIVATE KEY-----\n";

// The program a process runs; empty once it has ended.
std::string programOf(pid_t pid) {
    std::ifstream command("/proc/" + std::to_string(pid) + "/cmdline");
    std::string name;
    std::getline(command, name, '\0');
    return name;
}

// A folder outside /tmp, which the sandbox replaces with one of its own: what is in it stays
// where the sandbox shows it.
class FolderOutsideTmp {
  public:
    FolderOutsideTmp() {
        std::string pattern = "/var/tmp/qv-sandbox-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~FolderOutsideTmp() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    FolderOutsideTmp(const FolderOutsideTmp&) = delete;
    FolderOutsideTmp& operator=(const FolderOutsideTmp&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// A listener on 127.0.0.1 outside the sandbox, TCP or UDP, that tells whether anything
// reached it.
class Listener {
  public:
    explicit Listener(int type) : socket_(::socket(AF_INET, type | SOCK_CLOEXEC, 0)), type_(type) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), size);
        if (type == SOCK_STREAM) ::listen(socket_.get(), 4);
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
    }
    int port() const { return port_; }
    // A connection waiting, or a datagram: whatever came has arrived by the time the command
    // that sent it has ended.
    bool reached() const {
        pollfd watch{socket_.get(), POLLIN, 0};
        return ::poll(&watch, 1, 0) == 1;
    }
    std::string bashPath() const {
        return std::string(type_ == SOCK_STREAM ? "/dev/tcp" : "/dev/udp") + "/127.0.0.1/" +
               std::to_string(port_);
    }

  private:
    FileDescriptor socket_;
    int type_;
    int port_ = 0;
};

class UnaskedSandboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const auto& why = CommandSandbox::unavailable()) {
            // Without bwrap the machine was not set up (scripts/bootstrap); a kernel that
            // refuses it namespaces is one the sandbox cannot serve.
            ASSERT_NE(*why, "bwrap is not installed");
            GTEST_SKIP() << *why;
        }
        ASSERT_FALSE(outside_.path().empty());
        home_ = outside_.path() / "home";
        work_ = outside_.path() / "work";
        fs::create_directories(home_ / ".ssh");
        fs::create_directories(home_ / ".aws");
        fs::create_directories(work_);
        std::ofstream(home_ / ".ssh/id_ed25519") << kKey;
        std::ofstream(home_ / ".ssh/config") << "Host db1\n";
        std::ofstream(home_ / ".aws/credentials") << "aws_secret_access_key = abc\n";
        std::ofstream(work_ / "notes.txt") << "one\ntwo\n";
        fs::create_symlink(home_ / ".ssh/id_ed25519", work_ / "notes-link");
        environment_.set("HOME", home_.string());
    }

    // The command as the agent runs one that goes ahead unasked, in the work folder.
    CommandOutcome unasked(const std::string& command, const fs::path& folder,
                           const CancellationToken& token = CancellationToken()) const {
        const auto setup =
            UnaskedSandbox::forCommand(ParsedCommand(command), std::nullopt, folder.string());
        return LocalToolRunner().unasked(setup)->run(command, folder.string(), kWaitLimit, token);
    }
    CommandOutcome unasked(const std::string& command) const { return unasked(command, work_); }

    FolderOutsideTmp outside_;
    fs::path home_;
    fs::path work_;
    ScopedEnvironment environment_;
};

TEST_F(UnaskedSandboxTest, AWriteFailsInTheKernel) {
    const auto written = unasked("echo x > written");
    EXPECT_NE(written.status, 0);
    EXPECT_NE(written.standardError.find("Read-only file system"), std::string::npos)
        << written.standardError;
    EXPECT_FALSE(fs::exists(work_ / "written"));

    // /tmp is the run's own: what is written there goes with it.
    const std::string marker = "/tmp/qv-sandbox-" + std::to_string(::getpid());
    EXPECT_EQ(unasked("echo x > " + marker + " && cat " + marker).standardOutput, "x\n");
    EXPECT_FALSE(fs::exists(marker));

    // The twin outside the sandbox writes: the test can see the fault.
    EXPECT_EQ(LocalToolRunner()
                  .run("echo x > written", work_.string(), kWaitLimit, CancellationToken())
                  .status,
              0);
    EXPECT_TRUE(fs::exists(work_ / "written"));
}

// In a network of its own, and, for a command that reads the computer's network state (ss),
// in the computer's, where the kernel refuses it every socket but a Unix or netlink one: no
// TCP connection and no datagram (a name look-up is one) reaches a listener on this computer.
TEST_F(UnaskedSandboxTest, AConnectionFailsInTheKernel) {
    for (const char* before : {"", "ss -tln >/dev/null; "}) {
        for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
            Listener listener(type);
            const std::string command =
                std::string(before) + "bash -c 'echo x > " + listener.bashPath() + "'";
            SCOPED_TRACE(command);
            const auto outcome = unasked(command);
            EXPECT_FALSE(listener.reached());
            // A datagram to the loopback of a network of its own goes there, unheard.
            if (type == SOCK_STREAM || *before) {
                EXPECT_NE(outcome.status, 0);
            }
        }
    }
    // ss still reads the computer's own sockets: a listener's port is among them.
    Listener listener(SOCK_STREAM);
    const std::string port = std::to_string(listener.port());
    EXPECT_NE(unasked("ss -tln").standardOutput.find("127.0.0.1:" + port), std::string::npos);
    // The twin outside the sandbox reaches it.
    Listener reached(SOCK_DGRAM);
    LocalToolRunner().run("bash -c 'echo x > " + reached.bashPath() + "'", std::nullopt, kWaitLimit,
                          CancellationToken());
    EXPECT_TRUE(reached.reached());
}

TEST_F(UnaskedSandboxTest, SecretPlacesAreHiddenAndTheirPublicFilesShown) {
    for (const char* command : {"cat ~/.ssh/id_ed25519", "cat notes-link", "ls ~/.ssh",
                                "cat ~/.aws/credentials", "grep -r PRIVATE ~"}) {
        SCOPED_TRACE(command);
        const auto outcome = unasked(command);
        EXPECT_EQ(outcome.standardOutput.find("PRIVATE"), std::string::npos)
            << outcome.standardOutput;
        EXPECT_EQ(outcome.standardOutput.find("aws_secret"), std::string::npos);
    }
    EXPECT_EQ(unasked("cat ~/.ssh/config").standardOutput, "Host db1\n");

    // A home under /tmp that the command works in is shown, its secret places hidden all the
    // same.
    TempDir tmpHome;
    fs::copy(home_, tmpHome.path(), fs::copy_options::recursive);
    environment_.set("HOME", tmpHome.path().string());
    EXPECT_EQ(unasked("cat .ssh/id_ed25519", tmpHome.path()).standardOutput, "");
    EXPECT_EQ(unasked("cat .ssh/config", tmpHome.path()).standardOutput, "Host db1\n");
    // Outside the sandbox the key is there to read.
    EXPECT_EQ(LocalToolRunner()
                  .run("cat notes-link", work_.string(), kWaitLimit, CancellationToken())
                  .standardOutput,
              kKey);
}

TEST_F(UnaskedSandboxTest, AnEverydayReadRunsAndItsOutputArrives) {
    EXPECT_EQ(unasked("echo hi").standardOutput, "hi\n");
    const auto read = unasked("cat notes.txt | tail -n 1; ls");
    EXPECT_EQ(read.status, 0) << read.standardError;
    EXPECT_EQ(read.standardOutput, "two\nnotes-link\nnotes.txt\n");

    // A folder under /tmp that the command works in is shown, and so is a file there it
    // reads; the rest of /tmp is not.
    TempDir dir;
    std::ofstream(dir / "log.txt") << "in tmp\n";
    TempDir other;
    std::ofstream(other / "named.txt") << "named\n";
    const std::string unnamed = "/tmp/qv-sandbox-unnamed-" + std::to_string(::getpid());
    std::ofstream(unnamed) << "unnamed\n";
    const std::string command = "cat log.txt " + (other / "named.txt").string() + "; test -e " +
                                unnamed + " || echo hidden";
    const auto names = namesReadWhenRun(ParsedCommand(command), dir.path().string());
    ASSERT_TRUE(names);
    const auto setup =
        UnaskedSandbox::forCommand(ParsedCommand(command), names, dir.path().string());
    const auto inTmp = LocalToolRunner().unasked(setup)->run(command, dir.path().string(),
                                                             kWaitLimit, CancellationToken());
    EXPECT_EQ(inTmp.standardOutput, "in tmp\nnamed\nhidden\n");
    std::error_code ignored;
    fs::remove(unnamed, ignored);
}

// The keeper runs inside the sandbox: what the command leaves running ends with it.
TEST_F(UnaskedSandboxTest, WhatTheCommandLeavesRunningEndsWithIt) {
    const auto outcome = unasked("sleep 300 >/dev/null 2>&1 & echo $!");
    ASSERT_EQ(outcome.status, 0) << outcome.standardError;
    const pid_t left = std::atoi(outcome.standardOutput.c_str());
    ASSERT_GT(left, 0);
    EXPECT_NE(programOf(left), "sleep");
}

// Stopped while it runs, the command ends with all it started, also what left its session.
TEST_F(UnaskedSandboxTest, AStoppedRunEndsAsAWhole) {
    // The command says what it started through a pipe, which it can write to where it can
    // write no file.
    const fs::path pipe = work_ / "started";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    FileDescriptor started(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    CancellationToken token;
    std::thread run([&] {
        try {
            unasked("setsid sleep 300 & echo $! > started; wait", work_, token);
        } catch (const CancelledError&) {
        }
    });
    pollfd watch{started.get(), POLLIN, 0};
    const int limit = static_cast<int>(std::chrono::milliseconds(kWaitLimit).count());
    std::string text(32, '\0');
    const ssize_t read =
        ::poll(&watch, 1, limit) == 1 ? ::read(started.get(), text.data(), text.size()) : 0;
    text.resize(static_cast<std::size_t>(std::max<ssize_t>(read, 0)));
    token.cancel();
    run.join();
    const pid_t left = std::atoi(text.c_str());
    ASSERT_GT(left, 0);
    EXPECT_NE(programOf(left), "sleep");
}

// Through the agent: a command that goes ahead because it only reads runs in the sandbox,
// which has a /tmp of its own; the same command approved in ask mode runs outside it.
TEST_F(UnaskedSandboxTest, TheAgentRunsWhatGoesAheadUnaskedInTheSandbox) {
    const std::string marker = "/tmp/qv-sandbox-seen-" + std::to_string(::getpid());
    std::ofstream(marker) << "x";
    const std::string command = "test -e " + marker + " && echo seen || echo hidden";
    AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    AgentTestTabs::reportDirectory(tab, work_.string());
    auto agent = tabs.agentFor(tab);
    auto run = [&](AgentPermissionMode mode) {
        agent->setMode(mode);
        std::optional<ToolResult> result;
        agent->handleToolUse("toolu_s", "run_command", JSONValue::object({{"command", command}}),
                             [&](ToolResult r) { result = std::move(r); });
        if (auto request = agent->pendingApproval())
            request->resolve(ApprovalDecision::approve(command));
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
        return result ? result->content : std::string();
    };
    EXPECT_EQ(run(AgentPermissionMode::autoReadOnly), "exit status 0\nhidden");
    EXPECT_EQ(run(AgentPermissionMode::ask), "exit status 0\nseen");

    // read_file that goes ahead unasked reads in the sandbox too, a file under /tmp it names
    // included.
    agent->setMode(AgentPermissionMode::autoReadOnly);
    std::optional<ToolResult> read;
    agent->handleToolUse("toolu_r", "read_file",
                         JSONValue::object({{"path", (home_ / ".ssh/config").string()}}),
                         [&](ToolResult r) { read = std::move(r); });
    ASSERT_TRUE(runMainLoopUntil([&] { return read.has_value(); }));
    EXPECT_EQ(read->content, "exit status 0\nHost db1");
    std::error_code ignored;
    fs::remove(marker, ignored);
}

}  // namespace
}  // namespace quorvel::test
