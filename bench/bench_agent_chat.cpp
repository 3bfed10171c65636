// One agent step in the chat panel (a reply that asks for one command, the command run in a
// local tab, the reply after it, the panel laid out and drawn) at the start of a conversation
// and after 1,000 steps, against the fake AI service, which keeps no record of the requests.
// KiB_per_step is the private memory a step adds, heap_KiB_per_step the part of it the
// allocator hands out (the rest is what it keeps in reserve); process_once_heap_KiB is what a
// first conversation of one step, in a tab and window of its own, left behind once gone.
// BM_AgentStepBesideBareSSH puts a step that runs a read-only command in an ssh tab (over the tab's
// shared connection, on the tests' throw-away sshd) beside a bare "ssh -S socket host command" of
// the same command, in turn; the median of the per-round ratios and their 10th and 90th percentiles
// are its spread. BM_AnswerArrives is the longest time the main loop stood still while one answer
// arrived in the transcript and was laid out: a short one, 64 KB of sentences in paragraphs, and
// the same 64 KB as one paragraph, and 64 KB of one word. BM_ReadStepBesideBareSSH does the same
// for a read command whose names are looked up on the host before it runs unasked. Run:
// tests/support/with-xvfb.sh tests/support/with-keyring.sh build/bench/bench_agent_chat
#include <benchmark/benchmark.h>
#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchMaster.h"
#include "PrivateMemory.h"
#include "core/assistant/JSONValue.h"
#include "core/assistant/agent/AgentSession.h"
#include "core/store/APIKeyStore.h"
#include "core/store/AppSettings.h"
#include "core/store/SSHHost.h"
#include "core/terminal/TerminalSession.h"
#include "platform/ProcessRunner.h"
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

using bench::heapKiB;
using bench::privateKiB;

// The key goes into the keyring: only ever a throw-away one. Checked before the test server
// gives the process a home of its own.
void requireThrowAwayKeyring() {
    static const bool checked = [] {
        const char* home = std::getenv("HOME");
        return home && std::string(home).find("/quorvel-keyring-") != std::string::npos;
    }();
    if (!checked) throw std::runtime_error("run under tests/support/with-keyring.sh");
}

// A tab whose terminal only records (local, or an ssh tab whose shared connection the bench
// opens itself), its conversation in auto-run, and the panel in a window on screen.
struct Chat {
    test::FakeAIService service;
    test::RecordingTerminalEngine* engine = nullptr;
    std::shared_ptr<TerminalSession> session;
    std::shared_ptr<AgentSession> agent;
    std::unique_ptr<Gtk::Window> window;
    AgentChatView* view = nullptr;
    std::unique_ptr<bench::BenchMaster> master;
    int steps = 0;

    explicit Chat(std::shared_ptr<SSHHost> host = nullptr) {
        requireThrowAwayKeyring();
        service.keepOnlyCount();
        saveAPIKey("sk-ant-bench");
        test::sharedDelegate();
        session = TerminalSession::create(host, test::RecordingTerminalEngine::factory(&engine));
        if (host) master = std::make_unique<bench::BenchMaster>(*session->muxSocketPath());
        agent = AgentSession::create(
            session, [this] { return std::vector<std::shared_ptr<TerminalSession>>{session}; },
            test::sharedContext().settings());
        agent->setMode(AgentPermissionMode::autoRun);
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(900, 700);
        view = Gtk::make_managed<AgentChatView>(agent, "this computer");
        window->set_child(*view);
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

    void step(const std::string& command = "") {
        const std::string id = "toolu_" + std::to_string(++steps);
        const std::string run = command.empty() ? "printf 'step %s\\n' " + id : command;
        service.enqueue(reply(
            JSONValue::object(
                {{"type", "tool_use"},
                 {"id", id},
                 {"name", "run_command"},
                 {"input", JSONValue::object({{"command", run}, {"explanation", "Next step"}})}}),
            "tool_use"));
        service.enqueue(reply(
            JSONValue::object(
                {{"type", "text"},
                 {"text", "Step " + std::to_string(steps) + " is done; the output looks right."}}),
            "end_turn"));
        agent->send("Go on");
        // Waits as the program's main loop does, woken by each event rather than polling.
        bool timedOut = false;
        auto limit = Glib::signal_timeout().connect_seconds(
            [&] {
                timedOut = true;
                return false;
            },
            30);
        while (agent->isRunning() && !agent->pendingApproval() && !timedOut)
            g_main_context_iteration(nullptr, TRUE);
        limit.disconnect();
        // A step that asks is not a slow step: say so rather than wait out the limit.
        if (agent->pendingApproval())
            throw std::runtime_error("the step asked: " +
                                     agent->pendingApproval()->run()->command());
        if (timedOut) throw std::runtime_error("the step did not end");
        // Layout and drawing of what the step changed.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }
};

void BM_AgentStep(benchmark::State& state) {
    // What the process builds once, at its first agent step whatever the conversation (the
    // command and secret rules, the service's connection, the fonts and symbols of the rows),
    // is weighed apart: a conversation of one step in a window of its own comes first and goes.
    requireThrowAwayKeyring();
    test::sharedDelegate();
    const long heapAtStart = heapKiB();
    {
        Chat first;
        first.step();
    }
    const long processOnce = heapKiB() - heapAtStart;
    Chat chat;
    for (int i = 0; i < state.range(0); ++i) chat.step();
    const long before = privateKiB();
    const long heapBefore = heapKiB();
    int timed = 0;
    for (auto _ : state) {
        chat.step();
        ++timed;
    }
    state.counters["KiB_per_step"] =
        benchmark::Counter(static_cast<double>(privateKiB() - before) / std::max(timed, 1));
    state.counters["heap_KiB_per_step"] =
        benchmark::Counter(static_cast<double>(heapKiB() - heapBefore) / std::max(timed, 1));
    state.counters["process_once_heap_KiB"] = benchmark::Counter(static_cast<double>(processOnce));
}
// A hundred steps each: fewer would weigh the rows the first screenful makes as growth.
BENCHMARK(BM_AgentStep)
    ->Arg(0)
    ->Arg(1000)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The longest the main loop went without dispatching: a 1 ms tick of high priority notes the
// gaps between its runs.
class StallMeter {
  public:
    StallMeter() {
        tick_ = Glib::signal_timeout().connect(
            [this] {
                const auto now = Clock::now();
                longest_ = std::max(longest_, now - last_);
                if (now - last_ > std::chrono::milliseconds(50)) ++overFifty_;
                last_ = now;
                return true;
            },
            1, Glib::PRIORITY_HIGH);
    }
    ~StallMeter() { tick_.disconnect(); }
    double longestMs() const { return std::chrono::duration<double, std::milli>(longest_).count(); }

    int overFifty() const { return overFifty_; }

  private:
    using Clock = std::chrono::steady_clock;
    int overFifty_ = 0;
    Clock::time_point last_ = Clock::now();
    Clock::duration longest_{};
    sigc::connection tick_;
};

std::string answerOf(int kind) {
    if (kind == 0) return "Done: the service restarted cleanly.";
    if (kind == 3) return std::string(64 * 1024, 'k');
    std::string text;
    int sentence = 0;
    while (text.size() < 64 * 1024) {
        text += "The service on web-" + std::to_string(sentence % 40) +
                " restarted cleanly and its log shows no new errors since the last update. ";
        // Paragraphs of about eight sentences, or none at all.
        if (kind == 1 && ++sentence % 8 == 0) text.back() = '\n';
        if (kind == 2) ++sentence;
    }
    return text;
}

void BM_AnswerArrives(benchmark::State& state) {
    Chat chat;
    const std::string answer = answerOf(static_cast<int>(state.range(0)));
    std::vector<double> stalls;
    int overFifty = 0;
    // The panel's first rows load their icons and fonts: a warm-up exchange, not measured.
    chat.step();
    chat.agent->clear();
    for (auto _ : state) {
        chat.service.enqueue(
            reply(JSONValue::object({{"type", "text"}, {"text", answer}}), "end_turn"));
        test::waitForLayout();
        StallMeter meter;
        chat.agent->send("Explain");
        // Runs the loop as the program does, never sleeping on its own.
        const auto runUntil = [](const std::function<bool()>& done) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!done() && std::chrono::steady_clock::now() < limit)
                g_main_context_iteration(nullptr, TRUE);
        };
        runUntil([&] { return !chat.agent->isRunning(); });
        // Until the transcript has kept its height for half a second: laid out whole.
        auto adjustment = chat.view->transcriptArea().get_vadjustment();
        double upper = -1;
        auto since = std::chrono::steady_clock::now();
        runUntil([&] {
            if (adjustment->get_upper() != upper) {
                upper = adjustment->get_upper();
                since = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500);
        });
        stalls.push_back(meter.longestMs());
        overFifty += meter.overFifty();
        chat.agent->clear();
    }
    std::sort(stalls.begin(), stalls.end());
    state.counters["longest_stall_ms"] = stalls.back();
    state.counters["median_stall_ms"] = stalls[stalls.size() / 2];
    state.counters["stalls_over_50ms"] =
        static_cast<double>(overFifty) / static_cast<double>(stalls.size());
    state.counters["answer_KiB"] = static_cast<double>(answer.size()) / 1024;
}
BENCHMARK(BM_AnswerArrives)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The value below which the given share of the values lie (nearest rank).
double quantile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[rank];
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Agent steps of the command and bare "ssh -S socket host bareCommand" in turn, so that a
// change of load hits both alike; their medians and the ratio as counters.
void stepsBesideBareSSH(benchmark::State& state, Chat& chat, const std::string& command,
                        const std::string& bareCommand) {
    constexpr int kRounds = 25;
    auto& server = test::SshdFixture::shared();
    const auto bare = [&] {
        auto result = ProcessRunner::run(
            "/usr/bin/ssh", {"-S", chat.master->socket, server.destination(), bareCommand},
            CancellationToken());
        if (result.status != 0) throw std::runtime_error("bare ssh: " + result.standardError);
    };
    for (auto _ : state) {
        std::vector<double> steps, bares, ratios;
        for (int i = 0; i < kRounds; ++i) {
            steps.push_back(millisecondsOf([&] { chat.step(command); }));
            bares.push_back(millisecondsOf(bare));
            ratios.push_back(steps.back() / bares.back());
        }
        state.counters["step_median_ms"] = median(steps);
        state.counters["bare_ssh_median_ms"] = median(bares);
        // Per-round ratios: their median, and the spread a change of load left in them.
        state.counters["ratio"] = median(ratios);
        state.counters["ratio_p10"] = quantile(ratios, 0.1);
        state.counters["ratio_p90"] = quantile(ratios, 0.9);
    }
}

// After range(0) steps of conversation.
void BM_AgentStepBesideBareSSH(benchmark::State& state) {
    const std::string command = "echo hi";
    requireThrowAwayKeyring();
    auto& server = test::SshdFixture::shared();
    Chat chat(std::make_shared<SSHHost>("Bench server", server.host(), server.user(), server.port(),
                                        "", nullptr));
    for (int i = 0; i < state.range(0); ++i) chat.step(command);
    stepsBesideBareSSH(state, chat, command, command);
}
BENCHMARK(BM_AgentStepBesideBareSSH)
    ->Arg(0)
    ->Arg(300)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A read command whose names are looked up on the host before it runs unasked (auto-run
// read-only): a glob over a folder of five small files, in the folder the tab reports, beside
// bare "ssh -S socket host 'cd folder && command'".
void BM_ReadStepBesideBareSSH(benchmark::State& state) {
    const std::string command = "head -n 3 notes/*.txt";
    requireThrowAwayKeyring();
    auto& server = test::SshdFixture::shared();
    const auto folder = server.scratch() / "bench-read";
    std::filesystem::create_directories(folder / "notes");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        std::ofstream(folder / "notes" / name) << "line one\nline two\nline three\nline four\n";
    Chat chat(std::make_shared<SSHHost>("Bench server", server.host(), server.user(), server.port(),
                                        "", nullptr));
    chat.agent->setMode(AgentPermissionMode::autoReadOnly);
    // Reported as the shell reports it, with the host's own name; the tab takes it once it has
    // asked the host for that name.
    chat.session->terminalDirectoryChanged("file://" + std::string(g_get_host_name()) +
                                           folder.string());
    test::waitUntil([&] { return chat.session->reportedCwd() == folder.string(); });
    stepsBesideBareSSH(state, chat, command, "cd " + folder.string() + " && " + command);
}
BENCHMARK(BM_ReadStepBesideBareSSH)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
