// What a run leaves running: the run, however it ends, takes it with it, on this computer and
// on the test sshd (whose commands run on this machine, so /proc shows them): a job in the
// background, a process detached from the run's group, session or environment, a command that
// ignores TERM. The waits for a process's end are on its process descriptor.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "AgentTestTabs.h"
#include "base/WorkerPool.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/LocalToolRunner.h"
#include "core/ssh/RemoteToolRunner.h"
#include "core/ssh/SSHArguments.h"
#include "core/ssh/ShellQuoting.h"
#include "support/GoAhead.h"
#include "support/ProcessFacts.h"
#include "support/SampleFiles.h"
#include "support/SshMaster.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/TreeWatch.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A job the command puts in the background, as it prints it: its pid and its process group.
// It would outlive any wait of the test's, so only the run can end it.
const std::string kBackgroundJob = "sleep 3600 >/dev/null 2>&1 & ps -o pid= -o pgid= -p $!";

struct Job {
    pid_t pid = 0;
    pid_t group = 0;
};

Job jobIn(const std::string& text) {
    Job job;
    const auto digits = text.find_first_of("0123456789");
    if (digits != std::string::npos)
        std::istringstream(text.substr(digits)) >> job.pid >> job.group;
    return job;
}

// Whether the job ended with its run. The rest of its group (the run's shells, and whatever
// ends what the run left) is waited for first: once none of it runs, nothing is left that
// could still end the job, so a job still there fails at once. What is left is ended by its pid.
bool endedWithItsRun(const Job& job) {
    if (job.pid <= 0 || job.group <= 0) return false;
    const auto others = [&] {
        auto members = test::liveProcessesInGroup(job.group);
        std::erase(members, job.pid);
        return members;
    };
    const auto deadline = std::chrono::steady_clock::now() + test::kWaitLimit;
    for (auto left = others(); !left.empty(); left = others()) {
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (limit.count() <= 0 || !test::processesEnd(left, limit)) {
            for (pid_t pid : left) ::kill(pid, SIGKILL);
            break;
        }
    }
    const auto members = test::liveProcessesInGroup(job.group);
    if (std::ranges::find(members, job.pid) == members.end()) return true;
    ::kill(job.pid, SIGKILL);
    return false;
}

struct Target {
    std::string name;
    std::function<std::unique_ptr<HostToolRunner>()> runner;
    std::function<fs::path()> scratch;
};

std::vector<Target> targets() {
    auto local = std::make_shared<test::TempDir>();
    return {
        {"this computer", [] { return std::make_unique<LocalToolRunner>(); },
         [local] { return local->path(); }},
        {"the test sshd",
         [] {
             auto& server = test::SshdFixture::shared();
             return std::make_unique<RemoteToolRunner>(
                 server.destination(), server.port(),
                 ConnectionSharing::sshHelperOptions(std::nullopt));
         },
         [] {
             auto path = test::SshdFixture::shared().scratch() / "leftovers";
             fs::create_directories(path);
             return path;
         }},
    };
}

TEST(RunLeftoversTest, AJobInTheBackgroundEndsWithTheRun) {
    for (const auto& target : targets()) {
        SCOPED_TRACE(target.name);
        auto outcome = target.runner()->run(kBackgroundJob, std::nullopt, test::kWaitLimit,
                                            CancellationToken());
        ASSERT_EQ(outcome.status, 0) << outcome.standardError;
        EXPECT_TRUE(endedWithItsRun(jobIn(outcome.standardOutput)));
    }
}

// The stop ends the command's shell too: what the command would have done next never runs.
TEST(RunLeftoversTest, AJobInTheBackgroundEndsWithAStoppedRun) {
    for (const auto& target : targets()) {
        SCOPED_TRACE(target.name);
        const fs::path file = target.scratch() / "group";
        const fs::path after = target.scratch() / "after";
        fs::remove(file);
        fs::remove(after);
        CancellationToken token;
        auto stopper = test::cancelOnceExists(token, file);
        EXPECT_THROW(target.runner()->run(
                         "echo $$ > '" + file.string() + ".new'; " + kBackgroundJob + " >> '" +
                             file.string() + ".new' && mv '" + file.string() + ".new' '" +
                             file.string() + "'; sleep 300; : > '" + after.string() + "'",
                         std::nullopt, test::kWaitLimit, token),
                     CancelledError);
        stopper.join();
        std::ifstream in(file);
        pid_t shell = 0;
        in >> shell;
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(endedWithItsRun(jobIn(text)));
        ASSERT_GT(shell, 0);
        EXPECT_TRUE(test::processesEnd({shell}, test::kWaitLimit));
        EXPECT_FALSE(fs::exists(after));
    }
}

namespace {

std::string q(const fs::path& path) { return ShellQuoting::quoted(path.string()); }

// A shell that writes its pid to file, whole or not at all, then goes on as then says.
std::string pidWriter(const fs::path& file, const std::string& then = "exec sleep 300") {
    return "echo $$ > " + q(file.string() + ".new") + " && mv " + q(file.string() + ".new") + " " +
           q(file) + "; " + then;
}

// The pid a file holds once it is complete (a line with its line break).
std::optional<pid_t> pidIn(const fs::path& file) {
    const std::string text = test::readFile(file);
    if (text.empty() || text.back() != '\n') return std::nullopt;
    return static_cast<pid_t>(std::stol(text));
}

pid_t waitForPid(const fs::path& file) {
    test::TreeWatch watch(file.parent_path());
    watch.waitUntil([&] { return pidIn(file).has_value(); }, 60s);
    return pidIn(file).value_or(0);
}

// Waits until the process has ended; one of the test's own that never does is ended by its pid.
bool ends(pid_t pid) {
    if (test::processesEnd({pid}, 30s)) return true;
    const std::string command = test::readFile("/proc/" + std::to_string(pid) + "/cmdline");
    if (command.find("sleep") != std::string::npos || command.find("exec") != std::string::npos)
        ::kill(pid, SIGKILL);
    return false;
}

// Ways a command puts a process out of its process group, each writing that process's pid.
struct Detaching {
    std::string name;
    std::function<std::string(const fs::path& pidFile)> command;
};

std::vector<Detaching> detachingForms() {
    return {
        {"setsid -f",
         [](const fs::path& file) {
             return "setsid -f sh -c " + ShellQuoting::quoted(pidWriter(file)) + " >/dev/null 2>&1";
         }},
        {"setsid &",
         [](const fs::path& file) {
             return "setsid sh -c " + ShellQuoting::quoted(pidWriter(file)) + " >/dev/null 2>&1 &";
         }},
        {"start-stop-daemon --background",
         [](const fs::path& file) {
             // Found by its pid file alone, never by a sleep that runs elsewhere.
             return "PATH=$PATH:/usr/sbin:/sbin start-stop-daemon --start --background "
                    "--make-pidfile --pidfile " +
                    q(file) + " --startas \"$(command -v sleep)\" -- 300";
         }},
        // Holding the run's output, it would keep the run going.
        {"env -i setsid -f",
         [](const fs::path& file) { return "env -i setsid -f /bin/sh -c " + q(pidWriter(file)); }},
        {"a daemon that execs with an empty environment",
         [](const fs::path& file) {
             return "perl -e 'exit if fork; setpgrp(0, 0); exit if fork; %ENV = (); "
                    "exec \"/bin/sh\", \"-c\", $ARGV[0]' " +
                    q(pidWriter(file)) + " >/dev/null 2>&1";
         }},
        // Caught in the middle of an exec whenever it is looked at.
        {"a process that execs again and again",
         [](const fs::path& file) {
             const std::string again = "exec /bin/sh -c \"$0\" \"$0\"";
             return "setsid -f sh -c " +
                    q(pidWriter(file, "L=" + q(again) + "; exec /bin/sh -c \"$L\" \"$L\"")) +
                    " >/dev/null 2>&1";
         }},
        {"a child that calls setpgrp",
         [](const fs::path& file) {
             const std::string script = "setpgrp(0, 0); open(my $f, '>', '" + file.string() +
                                        ".new') or die; print $f \"$$\\n\"; close $f; rename '" +
                                        file.string() + ".new', '" + file.string() +
                                        "'; exec 'sleep', '300'";
             return "perl -e " + ShellQuoting::quoted(script) + " >/dev/null 2>&1 &";
         }},
    };
}

}  // namespace

// What a command detached from itself ends with the run: when the command ends, and when it is
// stopped.
TEST(RunLeftoversTest, ADetachedProcessEndsWithTheRun) {
    for (const auto& target : targets()) {
        for (const auto& form : detachingForms()) {
            for (const bool stopped : {false, true}) {
                SCOPED_TRACE(target.name + ", " + form.name + (stopped ? ", stopped" : ""));
                const fs::path file = target.scratch() / "detached";
                fs::remove(file);
                // The command ends (or is stopped) once the detached process is there.
                test::GoAhead found(target.scratch() / "found");
                const std::string command = form.command(file) + "\nread -r _ < " +
                                            q(found.path()) + (stopped ? "; sleep 300" : "");
                if (!stopped) {
                    std::jthread finder([&] {
                        waitForPid(file);
                        found.send();
                    });
                    auto outcome = target.runner()->run(command, std::nullopt, 60s, {});
                    EXPECT_EQ(outcome.status, 0) << outcome.standardError;
                } else {
                    CancellationToken token;
                    std::jthread stopper([&] {
                        waitForPid(file);
                        token.cancel();
                    });
                    EXPECT_THROW(target.runner()->run(command, std::nullopt, 120s, token),
                                 CancelledError);
                }
                const pid_t detached = waitForPid(file);
                ASSERT_GT(detached, 0);
                EXPECT_TRUE(ends(detached));
            }
        }
    }
}

// A command that ignores TERM (and so does the sleep it starts) is killed a moment later, when
// it is stopped, when its time is up, and when the program quits while it runs.
TEST(RunLeftoversTest, ACommandThatIgnoresTermStillEnds) {
    enum class Ending { stop, timeLimit, quit };
    for (const auto ending : {Ending::stop, Ending::timeLimit, Ending::quit}) {
        SCOPED_TRACE(ending == Ending::stop        ? "stop"
                     : ending == Ending::timeLimit ? "time limit"
                                                   : "quit");
        test::TempDir dir;
        const fs::path file = dir / "shell";
        const std::string command = "trap '' TERM; echo $$ > " + q(file.string() + ".new") +
                                    " && mv " + q(file.string() + ".new") + " " + q(file) +
                                    "; sleep 300";
        LocalToolRunner runner;
        CancellationToken token;
        auto pool = std::make_unique<WorkerPool>(1);
        std::promise<void> returned;
        pool->post(
            [&] {
                try {
                    runner.run(command, std::nullopt, ending == Ending::timeLimit ? 5s : 1h, token);
                } catch (const CancelledError&) {
                }
                returned.set_value();
            },
            token);
        const pid_t shell = waitForPid(file);
        ASSERT_GT(shell, 0);
        if (ending == Ending::stop) token.cancel();
        // The program's end cancels its work and waits for its threads.
        auto quit = std::async(std::launch::async, [&] {
            if (ending == Ending::quit) pool.reset();
        });
        const bool ended = returned.get_future().wait_for(60s) == std::future_status::ready;
        if (!ended) ::kill(-shell, SIGKILL);
        quit.wait();
        pool.reset();
        EXPECT_TRUE(ended) << "the run still waits on its command";
        EXPECT_TRUE(test::liveProcessesInGroup(shell).empty());
    }
}

// An ssh tab's runs ride its connection. When the connection goes (the tab closes: its runs
// are stopped and its master hung up; or it is lost), what the run started on the host ends
// there too, without a new login: this host refuses one (no key may be offered), as a host
// that asks for a password does.
TEST(RunLeftoversTest, ARunEndsOnTheHostWhenItsConnectionGoes) {
    auto& server = test::SshdFixture::shared();
    for (const bool stoppedFirst : {true, false}) {
        SCOPED_TRACE(stoppedFirst ? "the tab closes" : "the connection is lost");
        const auto socket = ConnectionSharing::muxSocketPath(test::randomSessionId());
        ASSERT_TRUE(socket);
        auto masterArguments = ConnectionSharing::sshMasterOptions(*socket);
        auto host = SSHArguments::forHost(server.user(), server.host(), server.port());
        masterArguments.insert(masterArguments.end(), host.begin(), host.end());
        auto master = std::make_unique<test::SshMaster>(masterArguments);
        ASSERT_TRUE(master->waitForSocket(*socket, 30s)) << master->output();

        auto options = ConnectionSharing::sshHelperOptions(socket);
        options.insert(options.end(), {"-o", "PubkeyAuthentication=no"});
        RemoteToolRunner runner(server.destination(), server.port(), options);
        const fs::path file = server.scratch() / "riding";
        fs::remove(file);
        CancellationToken token;
        auto run = std::async(std::launch::async, [&] {
            try {
                runner.run("sh -c " + ShellQuoting::quoted(pidWriter(file)), std::nullopt, 120s,
                           token);
            } catch (const CancelledError&) {
            }
        });
        const pid_t sleeping = waitForPid(file);
        ASSERT_GT(sleeping, 0);
        if (stoppedFirst) token.cancel();
        master.reset();  // hangs up, as closing the tab does
        EXPECT_EQ(run.wait_for(60s), std::future_status::ready);
        EXPECT_TRUE(ends(sleeping));
        token.cancel();
        ::unlink(socket->c_str());
    }
}

// A host whose sh cannot mark the run's limits (here a hard limit below the mark) has the run's
// process group stand in: a job in the background still ends with the run, and the shells
// that started the run's own shell, in that group too, are left alone.
TEST(RunLeftoversTest, WithoutItsMarkAHostRunEndsItsProcessGroup) {
    const auto wrapped = RemoteToolRunner("host", 22, {}).invocation(kBackgroundJob, "unmarked");
    const auto result = ProcessRunner::run(
        "/bin/sh",
        {"-c", "ulimit -H -w 1000 2>/dev/null || ulimit -H -x 1000; sh -s; echo \"caller $?\""},
        CancellationToken(), wrapped.standardInput, ProcessRunner::Group::kept, 0,
        ProcessRunner::InputEnd::withTheRun);
    ASSERT_EQ(result.status, 0) << result.standardError;
    EXPECT_NE(result.standardOutput.find("caller 0"), std::string::npos) << result.standardOutput;
    EXPECT_TRUE(endedWithItsRun(jobIn(result.standardOutput)));
}

// A host without /proc, where ps can't list a group either: the busybox account behind
// OpenSSH, whose runs lead a process group of their own. A job left in the background ends
// with its run, which returns once its command has (the old fault: the run waited on the job's
// output as long as it ran, and the job outlived it), and with a stopped run too. (Dropbear's
// runs share the group of the server's own process for the connection: signalling that group
// ended the tab's connection, which the shell integration's test of small hosts shows.)
TEST(RunLeftoversTest, OnAHostWithoutProcWhatTheRunLeftEndsWithIt) {
    auto& server = test::SshdFixture::shared();
    const auto& busybox = server.busyboxAccount();
    struct Host {
        const char* name;
        RemoteToolRunner runner;
        const test::BusyboxTree& tree;
    };
    const std::vector<Host> hosts = {
        {"busybox",
         {busybox.destination(), server.port(), {"-o", "BatchMode=yes"}},
         server.busyboxTree()},
    };
    std::random_device random;
    // A sleep of its own, found by its arguments: its number differs in every sandbox.
    const auto ends = [](const std::string& seconds) {
        return test::processesEnd(test::liveProcessesRunning({"sleep", seconds}), test::kWaitLimit);
    };
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.name);
        const auto seconds = std::to_string(100000 + random() % 100000);
        const auto outcome =
            host.runner.run("sleep " + seconds + " & exit 3", std::nullopt, test::kWaitLimit, {});
        EXPECT_FALSE(outcome.timedOut);
        // The command's own status, not that of an end the clean-up brought.
        EXPECT_EQ(outcome.status, 3) << outcome.standardError;
        EXPECT_TRUE(ends(seconds));

        const auto started = host.tree.outside("/root/started");
        fs::remove(started);
        const auto stopped = std::to_string(200000 + random() % 100000);
        CancellationToken token;
        auto stopper = test::cancelOnceExists(token, started);
        EXPECT_THROW(host.runner.run("sleep " + stopped + " & : > /root/started; sleep " + stopped,
                                     std::nullopt, test::kWaitLimit, token),
                     CancelledError);
        stopper.join();
        EXPECT_TRUE(ends(stopped));
    }
}

// Through the conversation: "&" asks even in the read-only mode, and the approved command's
// job does not outlive its run.
TEST(RunLeftoversTest, TheAgentAsksForABackgroundJobAndItEndsWithTheRun) {
    test::AgentTestTabs tabs;
    auto& tab = tabs.openLocal();
    auto agent = tabs.agentFor(tab);
    agent->setMode(AgentPermissionMode::autoReadOnly);

    std::optional<ToolResult> result;
    agent->handleToolUse("toolu_1", "run_command", JSONValue::object({{"command", kBackgroundJob}}),
                         [&](ToolResult r) { result = std::move(r); });
    ASSERT_NE(agent->pendingApproval(), nullptr);
    agent->pendingApproval()->resolve(ApprovalDecision::approve(kBackgroundJob));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->isError) << result->content;
    EXPECT_TRUE(endedWithItsRun(jobIn(result->content.substr(result->content.find('\n')))));
}

}  // namespace
}  // namespace quorvel
