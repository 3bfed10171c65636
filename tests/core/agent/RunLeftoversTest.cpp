// A command that puts a job in the background: the run, however it ends, takes the job with it,
// on this computer and on the test sshd. Processes are found by their process group.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "AgentTestTabs.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/ssh/ConnectionSharing.h"
#include "core/ssh/LocalToolRunner.h"
#include "core/ssh/RemoteToolRunner.h"
#include "support/ProcessFacts.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"
#include "support/WaitLimit.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The job's process group, as the command prints it.
const std::string kBackgroundJob = "sleep 300 >/dev/null 2>&1 & ps -o pgid= -p $!";

pid_t groupIn(const std::string& text) {
    pid_t group = 0;
    std::istringstream(text.substr(text.find_first_of("0123456789"))) >> group;
    return group;
}

// Waits until nothing of the group runs; ends what is left by its pid when that never comes.
bool groupEnds(pid_t group) {
    const auto deadline = std::chrono::steady_clock::now() + test::kWaitLimit;
    while (!test::liveProcessesInGroup(group).empty() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    const auto left = test::liveProcessesInGroup(group);
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    return left.empty();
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
        EXPECT_TRUE(groupEnds(groupIn(outcome.standardOutput)));
    }
}

TEST(RunLeftoversTest, AJobInTheBackgroundEndsWithAStoppedRun) {
    for (const auto& target : targets()) {
        SCOPED_TRACE(target.name);
        const fs::path file = target.scratch() / "group";
        fs::remove(file);
        CancellationToken token;
        std::jthread stopper([&] {
            const auto deadline = std::chrono::steady_clock::now() + test::kWaitLimit;
            while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(10ms);
            token.cancel();
        });
        EXPECT_THROW(
            target.runner()->run(kBackgroundJob + " > '" + file.string() + ".new' && mv '" +
                                     file.string() + ".new' '" + file.string() + "'; sleep 300",
                                 std::nullopt, test::kWaitLimit, token),
            CancelledError);
        stopper.join();
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(text.empty());
        EXPECT_TRUE(groupEnds(groupIn(text)));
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
    EXPECT_TRUE(groupEnds(groupIn(result->content.substr(result->content.find('\n')))));
}

}  // namespace
}  // namespace quorvel
