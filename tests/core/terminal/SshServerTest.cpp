// Connection sharing and the command runners against a real OpenSSH server on 127.0.0.1.
#include <glibmm.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/RemoteToolRunner.h"
#include "core/ssh/SSHArguments.h"
#include "support/GateCases.h"
#include "support/MainLoopUntil.h"
#include "support/SampleFiles.h"
#include "support/SshMaster.h"
#include "support/SshdFixture.h"
#include "support/StalledServer.h"
#include "support/TempDir.h"
#include "support/TreeWatch.h"

using namespace quorvel;
using quorvel::test::runMainLoopUntil;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// One server and one master for the suite; most jobs ride the master as they do in the
// program, which keeps the suite fast.
class SshServerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::SshdFixture::shared();
        socket_ = ConnectionSharing::muxSocketPath(test::randomSessionId());
        ASSERT_TRUE(socket_) << "socket folder unusable: "
                             << ConnectionSharing::socketDirectoryPath();
        master_ = startMaster(*socket_);
    }
    static void TearDownTestSuite() {
        master_.reset();
        if (socket_) ::unlink(socket_->c_str());
    }

    // The interactive session's exact command line: master options, then the host's arguments.
    static std::unique_ptr<test::SshMaster> startMaster(const std::string& socket) {
        ::unlink(socket.c_str());
        auto& server = test::SshdFixture::shared();
        auto arguments = ConnectionSharing::sshMasterOptions(socket);
        auto host = SSHArguments::forHost(server.user(), server.host(), server.port());
        arguments.insert(arguments.end(), host.begin(), host.end());
        auto master = std::make_unique<test::SshMaster>(arguments);
        EXPECT_TRUE(master->waitForSocket(socket)) << master->output();
        return master;
    }

    test::SshdFixture& server() { return test::SshdFixture::shared(); }
    RemoteToolRunner shared() {
        return RemoteToolRunner(server().destination(), server().port(),
                                ConnectionSharing::sshHelperOptions(socket_));
    }
    RemoteToolRunner direct() {
        return RemoteToolRunner(server().destination(), server().port(),
                                ConnectionSharing::sshHelperOptions(std::nullopt));
    }
    fs::path scratch(const std::string& name) {
        auto path = server().scratch() / name;
        fs::remove_all(path);
        fs::create_directories(path);
        return path;
    }

    static inline std::optional<std::string> socket_;
    static inline std::unique_ptr<test::SshMaster> master_;
};

}  // namespace

TEST_F(SshServerTest, ReachesTheServerWithTheTestHome) {
    auto outcome = direct().run("echo ok", std::nullopt, test::kWaitLimit, CancellationToken());
    ASSERT_EQ(outcome.status, 0) << outcome.standardError
                                 << "\nserver log: " << test::readFile(server().serverLog());
    EXPECT_EQ(outcome.standardOutput, "ok\n");
    // The config's alias carries the port, so no "-p" is needed.
    RemoteToolRunner alias(server().hostAlias(), 22,
                           ConnectionSharing::sshHelperOptions(std::nullopt));
    EXPECT_EQ(
        alias.run("echo ok", std::nullopt, test::kWaitLimit, CancellationToken()).standardOutput,
        "ok\n");
}

TEST_F(SshServerTest, HelpersRideTheMasterOfTheSession) {
    ASSERT_TRUE(master_->isRunning()) << master_->output();
    EXPECT_TRUE(
        ConnectionSharing::isMuxMasterAlive(*socket_, server().destination(), CancellationToken()));
    std::optional<bool> alive;
    auto check = ConnectionSharing::isMuxMasterAliveAsync(*socket_, server().destination(),
                                                          [&](bool answer) { alive = answer; });
    ASSERT_TRUE(runMainLoopUntil([&] { return alive.has_value(); }));
    EXPECT_TRUE(*alive);

    // Jobs that share the master arrive over its one TCP connection: same client port.
    auto first =
        shared().run("echo $SSH_CONNECTION", std::nullopt, test::kWaitLimit, CancellationToken());
    auto second =
        shared().run("echo $SSH_CONNECTION", std::nullopt, test::kWaitLimit, CancellationToken());
    ASSERT_EQ(first.status, 0) << first.standardError;
    EXPECT_FALSE(first.standardOutput.empty());
    EXPECT_EQ(first.standardOutput, second.standardOutput);
    auto own =
        direct().run("echo $SSH_CONNECTION", std::nullopt, test::kWaitLimit, CancellationToken());
    EXPECT_NE(own.standardOutput, first.standardOutput)
        << "a job without the socket logs in itself";
}

TEST_F(SshServerTest, CheckFailsOnceTheMasterHasGone) {
    auto socket = ConnectionSharing::muxSocketPath(test::randomSessionId());
    ASSERT_TRUE(socket);
    auto master = startMaster(*socket);
    EXPECT_TRUE(
        ConnectionSharing::isMuxMasterAlive(*socket, server().destination(), CancellationToken()));
    master.reset();
    EXPECT_FALSE(
        ConnectionSharing::isMuxMasterAlive(*socket, server().destination(), CancellationToken()));
    ::unlink(socket->c_str());
}

// Closing a tab and the key installation's check talk to the socket only while its folder
// still passes the checks: a folder opened to others may hold anyone's socket.
TEST_F(SshServerTest, ASocketWhoseFolderFailsTheChecksIsNeitherAskedNorEnded) {
    test::TempDir dir;
    const auto folder = ConnectionSharing::checkedSocketDirectory((dir / "mux").string());
    ASSERT_TRUE(folder);
    const auto socket = *ConnectionSharing::muxSocketPath(test::randomSessionId(), folder);
    auto master = startMaster(socket);
    ::chmod(folder->c_str(), 0755);
    EXPECT_FALSE(
        ConnectionSharing::isMuxMasterAlive(socket, server().destination(), CancellationToken()));
    ConnectionSharing::endMaster(socket, server().destination());
    EXPECT_TRUE(master->isRunning());
    EXPECT_TRUE(fs::exists(socket)) << "a socket in a folder that is not private stays";

    ::chmod(folder->c_str(), 0700);
    EXPECT_TRUE(
        ConnectionSharing::isMuxMasterAlive(socket, server().destination(), CancellationToken()));
    ConnectionSharing::endMaster(socket, server().destination());
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(
        ConnectionSharing::isMuxMasterAlive(socket, server().destination(), CancellationToken()));
}

TEST_F(SshServerTest, RunsACommandInADirectory) {
    auto dir = scratch("runs") / "a dir with 'quotes' and $(touch pwned)";
    fs::create_directories(dir);
    auto runner = shared();
    auto outcome =
        runner.run("pwd; echo oops >&2", dir.string(), test::kWaitLimit, CancellationToken());
    EXPECT_EQ(outcome, (CommandOutcome{0, dir.string() + "\n", "oops", false}));

    auto missing =
        runner.run("echo ran", (dir / "missing").string(), test::kWaitLimit, CancellationToken());
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.standardOutput, "");
    EXPECT_NE(missing.standardError.find("cd"), std::string::npos);
    EXPECT_FALSE(fs::exists(scratch("runs").parent_path() / "pwned"));
}

// The script reaches the host on ssh's standard input: the command itself reads none of it,
// and its quotes, lines, traps and exit status come through as written.
TEST_F(SshServerTest, TheCommandRunsAsWrittenWithNothingOnItsInput) {
    struct Case {
        std::string command;
        std::string output;
        std::int32_t status;
    };
    const std::vector<Case> cases = {
        {"cat; echo after", "after\n", 0},
        {"printf '%s\\n' \"it's\" 'a \"b\"' \\$HOME", "it's\na \"b\"\n$HOME\n", 0},
        {"x=1\nif [ \"$x\" = 1 ]; then\n  echo one\nfi", "one\n", 0},
        {"trap 'echo trapped' EXIT; exit 4", "trapped\n", 4},
        {"exit 3", "", 3},
    };
    auto runner = shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto outcome = runner.run(c.command, std::nullopt, test::kWaitLimit, CancellationToken());
        EXPECT_EQ(outcome.standardOutput, c.output);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.standardError, "");
    }
}

// The look-up and the command in one ssh run: the command waits for the judge's word.
TEST_F(SshServerTest, AGatedRunStartsOnlyOnceTheJudgeVouches) {
    test::expectGateHoldsBackUnvouchedRuns(shared(), scratch("gate"));
}

TEST_F(SshServerTest, WritesAndReadsFilesOfEveryKind) {
    auto dir = scratch("files");
    auto runner = shared();
    // The program's own time limit on a file is not what this is about, and a loaded machine
    // moves ten megabytes over ssh slowly.
    auto roundTrip = [&](const std::string& contents, const fs::path& path) {
        auto written = runner.writeFile(contents, path.string(), std::nullopt, CancellationToken(),
                                        test::kWaitLimit);
        EXPECT_EQ(written.status, 0) << written.standardError;
        EXPECT_EQ(written.standardOutput,
                  "wrote " + std::to_string(contents.size()) + " bytes to " + path.string() + "\n");
        EXPECT_TRUE(test::readFile(path) == contents) << path;  // no EXPECT_EQ: no 10 MB diff
        return runner.readFile(path.string(), static_cast<std::int64_t>(contents.size()) + 1,
                               std::nullopt, CancellationToken(), test::kWaitLimit);
    };

    auto empty = roundTrip("", dir / "new" / "folders" / "empty.txt");
    EXPECT_EQ(empty, (CommandOutcome{0, "", "", false}));

    auto odd = roundTrip("hello\n", dir / "a b" / "it's \"q\" $(touch pwned) `touch pwned2`.txt");
    EXPECT_EQ(odd.standardOutput, "hello\n");
    EXPECT_FALSE(fs::exists(dir / "a b" / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned2"));

    std::string binary;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) binary += static_cast<char>(b);
    auto read = roundTrip(binary, dir / "binary.bin");
    EXPECT_EQ(read.status, 0);
    EXPECT_NE(read.standardOutput.find("\uFFFD"), std::string::npos);
    EXPECT_NE(read.standardOutput.find("0123456789"), std::string::npos) << "never emptied";

    std::string big;
    for (int i = 0; big.size() < 10'000'000; ++i) big += "row " + std::to_string(i) + " · ok\n";
    auto bigRead = roundTrip(big, dir / "big.txt");
    EXPECT_EQ(bigRead.status, 0) << bigRead.standardError;
    EXPECT_TRUE(bigRead.standardOutput == big);

    auto missing =
        runner.readFile((dir / "nope.txt").string(), 100, std::nullopt, CancellationToken());
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.standardError.find("nope.txt"), std::string::npos);
}

TEST_F(SshServerTest, TimeLimitEndsTheRun) {
    auto started = std::chrono::steady_clock::now();
    auto outcome = shared().run("echo early; sleep 300", std::nullopt, 1500ms, CancellationToken());
    EXPECT_EQ(outcome, CommandOutcome::timeOut());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 300s) << "the command ran to its end";
}

namespace {

// A job that says it has started, then waits for the test's go and ends at once: a cancel
// that did nothing would let it finish and deliver.
std::string jobWaitingFor(const fs::path& started, const fs::path& go) {
    return "touch " + started.string() + "; while [ ! -e " + go.string() +
           " ]; do sleep 0.05; done; echo finished";
}

bool appears(const fs::path& path) {
    return runMainLoopUntil([&] { return fs::exists(path); });
}

}  // namespace

TEST_F(SshServerTest, CancellationStopsTheRun) {
    auto dir = scratch("cancel");
    auto runner = shared();
    CancellationToken token;
    std::jthread canceller([&] {
        test::TreeWatch(dir).waitUntil([&] { return fs::exists(dir / "started"); });
        token.cancel();
        std::ofstream(dir / "go");
    });
    EXPECT_THROW(runner.run(jobWaitingFor(dir / "started", dir / "go"), std::nullopt,
                            test::kWaitLimit, token),
                 CancelledError);
    canceller.join();
    EXPECT_TRUE(fs::exists(dir / "started"));

    // Two jobs released together; only the one not cancelled delivers.
    bool delivered = false;
    auto task = runner.runAsync(
        jobWaitingFor(dir / "a-started", dir / "go-async"), std::nullopt, test::kWaitLimit,
        [&](CommandOutcome) { delivered = true; }, [&](std::exception_ptr) { delivered = true; });
    std::optional<CommandOutcome> control;
    auto kept = runner.runAsync(
        jobWaitingFor(dir / "b-started", dir / "go-async"), std::nullopt, test::kWaitLimit,
        [&](CommandOutcome o) { control = o; }, [](std::exception_ptr) { FAIL(); });
    ASSERT_TRUE(appears(dir / "a-started") && appears(dir / "b-started"));
    task.cancel();
    std::ofstream(dir / "go-async");
    ASSERT_TRUE(runMainLoopUntil([&] { return control.has_value(); }));
    EXPECT_EQ(control->standardOutput, "finished\n");

    std::optional<CommandOutcome> outcome;
    auto later = runner.runAsync(
        "echo async", std::nullopt, test::kWaitLimit, [&](CommandOutcome o) { outcome = o; },
        [](std::exception_ptr) { FAIL(); });
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->standardOutput, "async\n");
    EXPECT_FALSE(delivered);
}

// Cancelled before it runs, the check answers false even though a master is there.
TEST_F(SshServerTest, CancelledMasterCheckIsFalse) {
    ASSERT_TRUE(
        ConnectionSharing::isMuxMasterAlive(*socket_, server().destination(), CancellationToken()));
    CancellationToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(ConnectionSharing::isMuxMasterAlive(*socket_, server().destination(), cancelled));
}

TEST_F(SshServerTest, ADestinationThatLooksLikeAnOptionStaysADestination) {
    auto dir = scratch("injection");
    auto marker = dir / "injected";
    std::string hostile = "-oProxyCommand=touch " + marker.string();
    RemoteToolRunner runner(hostile, server().port(),
                            ConnectionSharing::sshHelperOptions(std::nullopt));
    auto outcome = runner.run("true", std::nullopt, test::kWaitLimit, CancellationToken());
    EXPECT_NE(outcome.status, 0);
    EXPECT_FALSE(ConnectionSharing::isMuxMasterAlive((dir / "s.sock").string(), hostile,
                                                     CancellationToken()));
    EXPECT_FALSE(fs::exists(marker));
}

namespace {

// Running processes whose command line names text (a master in the background shows itself as
// "ssh: <socket> [mux]").
std::vector<int> processesNaming(const std::string& text) {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string arguments = test::readFile(entry.path() / "cmdline");
        if (arguments.find(text) == std::string::npos) continue;
        const std::string status = test::readFile(entry.path() / "stat");
        const auto state = status.rfind(')');
        if (state != std::string::npos && status.size() > state + 2 && status[state + 2] == 'Z')
            continue;
        found.push_back(std::stoi(name));
    }
    return found;
}

// The processes on this machine (where the test sshd runs its commands) whose command line
// is exactly "sleep SECONDS".
std::vector<pid_t> sleepProcesses(const std::string& seconds) {
    const std::string wanted = std::string("sleep") + '\0' + seconds + '\0';
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (!std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        if (test::readFile(entry.path() / "cmdline") == wanted) found.push_back(std::stoi(name));
    }
    return found;
}

std::string uniqueSeconds() {
    std::random_device device;
    return std::to_string(4000000 + device() % 1000000);
}

}  // namespace

// Closing a tab asks its master to exit: a session riding it ends with it, even though the
// master itself was never hung up.
TEST_F(SshServerTest, AskingTheMasterToExitEndsTheSessionsRidingIt) {
    auto dir = scratch("riding");
    auto socket = ConnectionSharing::muxSocketPath(test::randomSessionId());
    ASSERT_TRUE(socket);
    auto master = startMaster(*socket);
    RemoteToolRunner riding(server().destination(), server().port(),
                            ConnectionSharing::sshHelperOptions(socket));
    CancellationToken token;
    auto job = std::async(std::launch::async, [&] {
        return riding.run("touch " + (dir / "started").string() + "; sleep 600", std::nullopt,
                          test::kWaitLimit, token);
    });
    ASSERT_TRUE(appears(dir / "started"));

    ConnectionSharing::endMasterInBackground(*socket, server().destination());
    const bool riderEnded = job.wait_for(20s) == std::future_status::ready;
    EXPECT_TRUE(riderEnded) << "a session still rides the master";
    EXPECT_TRUE(runMainLoopUntil([&] { return !master->isRunning(); }));
    token.cancel();
    if (riderEnded) {
        EXPECT_NE(job.get().status, 0);
    }
    master.reset();
    ::unlink(socket->c_str());
}

// A master whose session ends, with ControlPersist in the user's config, leaves no master
// running in the background.
TEST_F(SshServerTest, AMasterThatEndsLeavesNoMasterBehindWhateverTheConfigSays) {
    auto socket = ConnectionSharing::muxSocketPath(test::randomSessionId());
    ASSERT_TRUE(socket);
    auto arguments = ConnectionSharing::sshMasterOptions(*socket);
    auto host = SSHArguments::forHost(std::nullopt, server().persistingHostAlias(), 22);
    arguments.insert(arguments.end(), host.begin(), host.end());
    auto master = std::make_unique<test::SshMaster>(arguments);
    ASSERT_TRUE(master->waitForSocket(*socket)) << master->output();
    master.reset();  // hangs up, as closing the terminal does

    EXPECT_TRUE(runMainLoopUntil([&] { return processesNaming(*socket).empty(); }))
        << "still running: " << processesNaming(*socket).size();
    for (int pid : processesNaming(*socket)) ::kill(pid, SIGTERM);
    ::unlink(socket->c_str());
}

// A host that stops answering ends the tab's master, and with it every job riding it, after
// the keep-alives go unanswered, rather than after as long as TCP waits.
TEST_F(SshServerTest, AMasterWhoseHostStopsAnsweringEnds) {
    auto socket = ConnectionSharing::muxSocketPath(test::randomSessionId());
    ASSERT_TRUE(socket);
    ::unlink(socket->c_str());
    auto arguments = ConnectionSharing::sshMasterOptions(*socket, {.interval = 1s, .countMax = 2});
    auto host = SSHArguments::forHost(server().user(), server().host(), server().port());
    arguments.insert(arguments.end(), host.begin(), host.end());
    test::SshMaster master(arguments);
    ASSERT_TRUE(master.waitForSocket(*socket, 30s)) << master.output();
    test::StalledServer stall(server().serverPid());
    ASSERT_TRUE(stall.stalled());
    EXPECT_TRUE(runMainLoopUntil([&] { return !master.isRunning(); }, 60s))
        << "the master waits on a host that does not answer";
    stall.resume();
    ::unlink(socket->c_str());
}

namespace {

std::size_t sleepsOf(const std::string& seconds) { return sleepProcesses(seconds).size(); }

}  // namespace

// sshd keeps a command running when its client goes away. A stop, by the caller or by the
// time limit, must end all of it on the host: here a command that ignores HUP and TERM and
// leaves a child behind in its process group.
TEST_F(SshServerTest, AStoppedRunLeavesNothingOnTheHost) {
    // Behind a gate too: its word, read before the run, leaves the end of the input to mean
    // a stop.
    const HostToolRunner::Gate gate{"true", [](std::string_view) { return true; }};
    for (const auto& [byTimeLimit, gated] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(byTimeLimit ? "time limit" : "cancelled");
        SCOPED_TRACE(gated ? "gated" : "plain");
        const std::string seconds = uniqueSeconds();
        const auto mark = scratch("stopped") / "started";
        fs::remove(mark);
        // The mark once both sleeps are there (forked: the stop ends them whether or not they
        // are sleeping yet).
        const std::string command = "trap '' HUP TERM; (sleep " + seconds + " &); sleep " +
                                    seconds + " & touch '" + mark.string() +
                                    "'; wait; echo survived";
        CancellationToken token;
        bool started = false;
        std::jthread canceller([&] {
            started =
                test::TreeWatch(mark.parent_path()).waitUntil([&] { return fs::exists(mark); });
            if (!byTimeLimit) token.cancel();
        });
        auto runner = shared();
        // Long enough for a loaded machine to start both sleeps before the limit ends the run.
        auto run = [&](std::chrono::milliseconds limit) {
            if (!gated) return std::optional(runner.run(command, std::nullopt, limit, token));
            return runner.runBehindGate(command, gate, std::nullopt, limit, token);
        };
        if (byTimeLimit)
            EXPECT_EQ(run(10s), CommandOutcome::timeOut());
        else
            EXPECT_THROW(run(test::kWaitLimit), CancelledError);
        canceller.join();
        EXPECT_TRUE(started);
        EXPECT_TRUE(runMainLoopUntil([&] { return sleepsOf(seconds) == 0; }))
            << sleepsOf(seconds) << " of the command's processes are still running";
        for (pid_t pid : sleepProcesses(seconds)) ::kill(pid, SIGKILL);
    }
}
