// One agent step in the chat panel (a reply that asks for one command, the command run in a
// local tab, the reply after it, the panel laid out and drawn) at the start of a conversation
// and after 300 steps, against the fake AI service. With a recycling transcript both cost the
// same; KiB_per_step is the private memory a step adds.
// Run: tests/support/with-xvfb.sh tests/support/with-keyring.sh build/bench/bench_agent_chat
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PrivateMemory.h"
#include "core/assistant/JSONValue.h"
#include "core/assistant/agent/AgentSession.h"
#include "core/store/APIKeyStore.h"
#include "core/store/AppSettings.h"
#include "core/terminal/TerminalSession.h"
#include "support/FakeAIService.h"
#include "support/RecordingTerminalEngine.h"
#include "support/TestContext.h"
#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "ui/assistant/agent/AgentChatView.h"

using namespace quorvel;

namespace {

test::FakeAIService::Reply reply(const JSONValue& block, const char* stopReason) {
    JSONValue body = JSONValue::object(
        {{"content", JSONValue::array({block})},
         {"stop_reason", stopReason},
         {"usage", JSONValue::object({{"input_tokens", 1200}, {"output_tokens", 60}})}});
    return test::FakeAIService::Reply::json(body.dump());
}

using bench::privateKiB;

// A local tab whose terminal only records, its conversation in auto-run, and the panel in a
// window on screen.
struct Chat {
    test::FakeAIService service;
    test::RecordingTerminalEngine* engine = nullptr;
    std::shared_ptr<TerminalSession> session;
    std::shared_ptr<AgentSession> agent;
    std::unique_ptr<Gtk::Window> window;
    int steps = 0;

    Chat() {
        // The key goes into the keyring: only ever a throw-away one.
        const char* home = std::getenv("HOME");
        if (!home || std::string(home).find("/quorvel-keyring-") == std::string::npos)
            throw std::runtime_error("run under tests/support/with-keyring.sh");
        saveAPIKey("sk-ant-bench");
        test::sharedDelegate();
        session = TerminalSession::create(nullptr, test::RecordingTerminalEngine::factory(&engine));
        agent = AgentSession::create(
            session, [this] { return std::vector<std::shared_ptr<TerminalSession>>{session}; },
            test::sharedContext().settings());
        agent->setMode(AgentPermissionMode::autoRun);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(900, 700);
        window->set_child(*Gtk::make_managed<AgentChatView>(agent, "this computer"));
        window->present();
        // Measured from a window on screen and laid out.
        test::waitUntil([&] { return window->get_mapped(); });
        test::waitForLayout();
    }
    ~Chat() {
        agent->stop();
        window->destroy();
        deleteAPIKey();
    }

    void step() {
        const std::string id = "toolu_" + std::to_string(++steps);
        service.enqueue(reply(
            JSONValue::object({{"type", "tool_use"},
                               {"id", id},
                               {"name", "run_command"},
                               {"input", JSONValue::object({{"command", "printf 'step %s\\n' " + id},
                                                            {"explanation", "Next step"}})}}),
            "tool_use"));
        service.enqueue(reply(JSONValue::object({{"type", "text"},
                                                 {"text", "Step " + std::to_string(steps) +
                                                              " is done; the output looks right."}}),
                              "end_turn"));
        agent->send("Go on");
        if (!test::waitUntil([&] { return !agent->isRunning(); }, 30))
            throw std::runtime_error("the step did not end");
        // Layout and drawing of what the step changed.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
};

void BM_AgentStep(benchmark::State& state) {
    Chat chat;
    for (int i = 0; i < state.range(0); ++i) chat.step();
    const long before = privateKiB();
    int timed = 0;
    for (auto _ : state) {
        chat.step();
        ++timed;
    }
    state.counters["KiB_per_step"] =
        benchmark::Counter(static_cast<double>(privateKiB() - before) / std::max(timed, 1));
}
BENCHMARK(BM_AgentStep)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
