// Whole turns of the conversation against a scripted AI service on 127.0.0.1, the local
// runner and the test sshd.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AgentTestTabs.h"
#include "core/store/APIKeyStore.h"
#include "platform/ProcessRunner.h"
#include "support/FakeAIService.h"
#include "support/SshdFixture.h"
#include "support/TempDir.h"

namespace quorvel {
namespace {

using test::AgentTestTabs;
using test::FakeAIService;
using test::runMainLoopUntil;
using test::TempDir;
using Kind = ToolRun::State::Kind;
using EventKind = AgentEvent::Kind;

// Builds one text content block as it appears in a reply's "content" array. A block with an empty
// "text" is allowed, and the first test relies on that.
JSONValue text(const std::string& value) {
    return JSONValue::object({{"type", "text"}, {"text", value}});
}

// Builds a tool_use block. The id is what the agent must echo back as tool_use_id in the
// tool_result it sends on the next request.
JSONValue toolUse(const std::string& id, const std::string& name, JSONValue input) {
    return JSONValue::object(
        {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}});
}

// Wraps the blocks in a 200 reply that always reports 100 input and 20 output tokens, so two
// replies in one turn add up to the 200 and 40 checked below. "stop_reason" is always "tool_use",
// yet text-only replies still end the turn in these tests. Optional headers are passed through,
// which is how rate-limit headers reach the agent.
FakeAIService::Reply reply(std::initializer_list<JSONValue> blocks, HTTPHeaderFields headers = {}) {
    JSONValue body = JSONValue::object(
        {{"content", JSONValue::Array(blocks)},
         {"stop_reason", "tool_use"},
         {"usage", JSONValue::object({{"input_tokens", 100}, {"output_tokens", 20}})}});
    return FakeAIService::Reply::json(body.dump(), 200, std::move(headers));
}

class AgentTurnTest : public ::testing::Test {
  protected:
    // Runs once for the whole suite, so every test starts with this key stored unless it replaces
    // it. KeyForTheTest puts this same key back afterwards.
    static void SetUpTestSuite() { saveAPIKey("sk-test-key"); }

    // local is initialised from tabs, which works only because tabs is declared before local. The
    // model is set before the agent is made, so the first request is sent and priced under
    // claude-opus-5. autoRun lets commands run without asking, except where something the agent
    // finds forces a question.
    AgentTurnTest() : local(tabs.openLocal()) {
        tabs.settings().setClaudeModel("claude-opus-5");
        agent = tabs.agentFor(local);
        agent->setMode(AgentPermissionMode::autoRun);
    }

    // The ASSERT returns only from this helper, not from the calling test. A false result from
    // runMainLoopUntil still marks the test failed, but the test body goes on.
    void finishTurn() {
        ASSERT_TRUE(runMainLoopUntil([&] { return !agent->isRunning(); }));
    }

    // The "messages" of the nth request the service received.
    JSONValue sentMessages(std::size_t n) {
        // at(n) throws when fewer than n+1 requests arrived. Dereferencing assumes every request
        // body parses and carries "messages".
        return *JSONValue::parse(service.requests().at(n).body).member("messages");
    }

    // Lists the transcript's event kinds in order, so a test can compare the whole sequence of
    // rows at once.
    std::vector<EventKind> kinds() const {
        std::vector<EventKind> list;
        for (const auto& event : agent->transcript()) list.push_back(event.kind);
        return list;
    }

    std::shared_ptr<ToolRun> run(std::size_t index) const {
        // Returns the ToolRun attached to the transcript event at index; at() throws past the end.
        // Tests call it only on indices whose kind they have already checked as tool.
        return agent->transcript().at(index).run;
    }

    // The fake service is declared first, so it is built before tabs and the agent and destroyed
    // after them.
    FakeAIService service;
    AgentTestTabs tabs;
    // Refers to the local tab owned by tabs; it stays valid only while tabs lives.
    AgentTestTabs::Tab& local;
    std::shared_ptr<AgentSession> agent;
};

// One tool use followed by a text-only reply gives exactly two requests. The transcript has no row
// for the empty text block.
TEST_F(AgentTurnTest, RunsACommandAndSendsItsResultBack) {
    service.enqueue(
        reply({text("Let me look."),
               toolUse("toolu_a", "run_command",
                       JSONValue::object({{"command", "echo out; echo oops >&2; exit 2"},
                                          {"explanation", "Check"}})),
               text("")}));
    service.enqueue(reply({text("It failed with 2.")}));

    // The leading spaces and trailing newline are trimmed before the message is stored, as the
    // check on transcript()[0] shows.
    agent->send("  why does it fail?\n");
    finishTurn();

    EXPECT_EQ(kinds(), (std::vector<EventKind>{EventKind::user, EventKind::assistant,
                                               EventKind::tool, EventKind::assistant}));
    EXPECT_EQ(agent->transcript()[0].text, "why does it fail?");
    EXPECT_EQ(run(2)->state(), ToolRun::State::finished(2));
    // stdout comes first and stderr is appended after a blank line with a "[stderr]" marker.
    EXPECT_EQ(run(2)->output(), "out\n\n[stderr] oops");

    ASSERT_EQ(service.requests().size(), 2u);
    const JSONValue second = sentMessages(1);
    // The second request holds the user message, the assistant reply with its tool use, and the
    // user message carrying the tool result.
    ASSERT_EQ(second.arrayValue()->size(), 3u);
    // The reply's empty text block is not kept.
    EXPECT_EQ(second.arrayValue()->at(1).member("content")->arrayValue()->size(), 2u);
    // The tool result's content starts with the exit status. A nonzero exit, here 2, sets is_error
    // to true.
    EXPECT_EQ(second.arrayValue()->at(2).dump(),
              R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_a",)"
              R"("content":"exit status 2\nout\n\n[stderr] oops","is_error":true}]})");
    // Four messages: the user's, two assistant replies and the tool-result message between them.
    EXPECT_EQ(agent->messages().size(), 4u);
    EXPECT_EQ(agent->usage(), (TokenUsage{200, 40, 0, 0}));
    EXPECT_EQ(agent->usageModel(), "claude-opus-5");
    // 200 input and 40 output tokens at 5 and 25 dollars a million.
    EXPECT_DOUBLE_EQ(*agent->estimatedCost(), 0.002);
}

TEST_F(AgentTurnTest, ACommandThatOutlivesItsLimitIsTerminated) {
    // The 300 ms limit lets "sleep 30" be ended quickly instead of running for thirty seconds.
    agent->setCommandTimeout(std::chrono::milliseconds(300));
    service.enqueue(
        reply({toolUse("toolu_t", "run_command", JSONValue::object({{"command", "sleep 30"}}))}));
    service.enqueue(reply({text("It hung.")}));

    agent->send("wait");
    finishTurn();

    EXPECT_EQ(run(1)->state(), ToolRun::State::failed("timed out"));
    // The outcome is echoed into the local tab's terminal as the command, an em dash and the
    // state.
    EXPECT_NE(local.terminal->written.find("sleep 30 \u2014 timed out"), std::string::npos);
    const JSONValue result = sentMessages(1).arrayValue()->back();
    EXPECT_EQ(result.member("content")->arrayValue()->at(0).dump(),
              R"({"type":"tool_result","tool_use_id":"toolu_t","content":"Timed out after 5 )"
              R"(minutes and was terminated.","is_error":true})");
}

TEST_F(AgentTurnTest, StopsAfterFortyRequests) {
    // Every request gets the same list_hosts tool use back, so the turn would never end without
    // the agent's own step limit.
    service.setHandler([](const FakeAIService::Request&) {
        return reply({toolUse("toolu_l", "list_hosts", JSONValue::object())});
    });
    agent->send("loop forever");
    finishTurn();

    EXPECT_EQ(service.requests().size(), 40u);
    EXPECT_EQ(agent->transcript().back().kind, EventKind::notice);
    EXPECT_EQ(agent->transcript().back().text,
              "Stopped after 40 steps. Send another message to continue.");
    // The last reply's tool result is in the conversation before the notice.
    EXPECT_EQ(agent->messages().size(), 81u);
    // 81 is the first user message plus 40 assistant replies and 40 tool-result messages. Ending
    // on a user message shows that the fortieth reply's result was recorded although no 41st
    // request went out.
    EXPECT_EQ(agent->messages().back().role, "user");
}

TEST_F(AgentTurnTest, StopWhileAnApprovalWaitsAnswersEveryToolUse) {
    TempDir folder;
    // Ask mode makes the first command wait for approval, and the test stops the turn while it
    // waits.
    agent->setMode(AgentPermissionMode::ask);
    service.enqueue(
        reply({toolUse("toolu_1", "run_command",
                       JSONValue::object({{"command", "touch " + (folder / "m").string()}})),
               toolUse("toolu_2", "run_command", JSONValue::object({{"command", "touch x"}}))}));

    agent->send("make a file");
    ASSERT_TRUE(runMainLoopUntil([&] { return agent->pendingApproval() != nullptr; }));
    // The request is kept in a local so it can still be answered after stop has cleared
    // pendingApproval. Approving it afterwards must not launch the command.
    auto request = agent->pendingApproval();
    agent->stop();
    request->resolve(ApprovalDecision::approve(request->run()->command()));

    EXPECT_FALSE(agent->isRunning());
    EXPECT_EQ(agent->pendingApproval(), nullptr);
    // The first call is marked denied with "Denied." as its output, even though it was approved
    // after the stop.
    EXPECT_EQ(run(1)->state().kind(), Kind::denied);
    EXPECT_EQ(run(1)->output(), "Denied.");
    EXPECT_NE(local.terminal->written.find(" \u2014 denied"), std::string::npos);
    EXPECT_EQ(agent->transcript().size(), 2u);  // the second call was never shown or asked

    const auto& results = agent->messages().back();
    // Both tool uses get a result: the denied first one and a "Stopped by the user." error for the
    // second, which was never run. Without the second result the next request would carry an
    // unanswered tool use.
    ASSERT_EQ(results.content.size(), 2u);
    const auto& stopped = std::get<AgentContentBlock::ToolResult>(results.content[1].value);
    EXPECT_EQ(stopped.content, "Stopped by the user.");
    EXPECT_TRUE(stopped.isError);

    // The next request is one the service accepts: every tool use has its result.
    service.enqueue(reply({text("Understood.")}));
    agent->send("never mind");
    finishTurn();
    EXPECT_EQ(agent->transcript().back().text, "Understood.");
    // A command launched after all would have had the whole next turn to run.
    EXPECT_FALSE(std::filesystem::exists(folder / "m"));
    const JSONValue sent = sentMessages(1);
    // Four messages: the first user message, the assistant's two tool uses, their two results, and
    // the new user message.
    ASSERT_EQ(sent.arrayValue()->size(), 4u);
    const auto& answered = *sent.arrayValue()->at(2).member("content")->arrayValue();
    ASSERT_EQ(answered.size(), 2u);
    EXPECT_EQ(answered.at(1).member("is_error")->boolValue(), true);
    EXPECT_EQ(*sent.arrayValue()->at(3).member("role")->stringValue(), "user");
}

// What the service is sent of output that holds a secret is what the user chose; Stop while
// the question waits ends the turn as it does while an approval waits.
TEST_F(AgentTurnTest, OutputHoldingASecretIsSentOnlyAsTheUserChooses) {
    TempDir folder;
    const std::string path = (folder / "deploy.txt").string();
    // The file holds a password line that the agent's secret check is expected to catch.
    std::ofstream(path) << "DB_HOST=db1\nDB_PASSWORD=hunter22\n";
    service.enqueue(reply({toolUse("toolu_1", "read_file", JSONValue::object({{"path", path}}))}));
    service.enqueue(reply({text("Read it.")}));
    // What the file holds makes even auto-run ask first; approved, its output is checked.
    const auto approveTheRead = [&] {
        ASSERT_TRUE(runMainLoopUntil([&] { return agent->pendingApproval() != nullptr; }));
        EXPECT_TRUE(agent->pendingApproval()->mayReadSecret());
        agent->pendingApproval()->resolve(
            ApprovalDecision::approve(agent->pendingApproval()->run()->command()));
    };
    agent->send("read the deploy notes");
    approveTheRead();
    ASSERT_TRUE(runMainLoopUntil([&] { return agent->pendingRelease() != nullptr; }));
    // sendRedacted lets the output go with the password value replaced.
    agent->pendingRelease()->resolve(OutputReleaseChoice::sendRedacted);
    finishTurn();
    ASSERT_EQ(service.requests().size(), 2u);
    EXPECT_EQ(service.requests()[1].body.find("hunter22"), std::string::npos);
    // The body is JSON, so the newline between the two lines appears as an escaped \n.
    EXPECT_NE(service.requests()[1].body.find("DB_HOST=db1\\nDB_PASSWORD=[redacted password]"),
              std::string::npos);

    // The cat command reaches the same file, so it also waits for approval and then for a release
    // choice. touch x is never reached.
    service.enqueue(
        reply({toolUse("toolu_2", "run_command", JSONValue::object({{"command", "cat " + path}})),
               toolUse("toolu_3", "run_command", JSONValue::object({{"command", "touch x"}}))}));
    agent->send("once more");
    approveTheRead();
    ASSERT_TRUE(runMainLoopUntil([&] { return agent->pendingRelease() != nullptr; }));
    // Stopping while the release choice waits ends the turn just as it does during an approval.
    // The first result is kept withheld, and the second gets the stopped text.
    agent->stop();
    EXPECT_FALSE(agent->isRunning());
    EXPECT_EQ(agent->pendingRelease(), nullptr);
    const auto& results = agent->messages().back();
    ASSERT_EQ(results.content.size(), 2u);
    const auto& withheld = std::get<AgentContentBlock::ToolResult>(results.content[0].value);
    EXPECT_EQ(withheld.content.find("hunter22"), std::string::npos);
    EXPECT_NE(withheld.content.find("withheld"), std::string::npos);
    const auto& stopped = std::get<AgentContentBlock::ToolResult>(results.content[1].value);
    EXPECT_EQ(stopped.content, "Stopped by the user.");

    service.enqueue(reply({text("Understood.")}));
    agent->send("never mind");
    finishTurn();
    // Four requests: two in the first turn, one in the stopped turn and one now. Request 3 carries
    // the whole history, withheld result included, without the password.
    ASSERT_EQ(service.requests().size(), 4u);
    EXPECT_EQ(service.requests()[3].body.find("hunter22"), std::string::npos);
}

TEST_F(AgentTurnTest, ClosingTheTabEndsTheTurn) {
    // A conversation of its own, tied to a host tab; the test closes that tab while an approval
    // waits.
    auto& web = tabs.openHost(AgentTestTabs::host("web", "web.example.com"));
    auto conversation = tabs.agentFor(web);
    conversation->setMode(AgentPermissionMode::ask);
    service.enqueue(
        reply({toolUse("toolu_1", "run_command", JSONValue::object({{"command", "reboot"}})),
               toolUse("toolu_2", "list_hosts", JSONValue::object())}));
    conversation->send("restart it");
    ASSERT_TRUE(runMainLoopUntil([&] { return conversation->pendingApproval() != nullptr; }));
    tabs.close(web);

    EXPECT_FALSE(conversation->isRunning());
    EXPECT_EQ(conversation->pendingApproval(), nullptr);
    // Three messages: the user's, the assistant's two tool uses, and a results message answering
    // both. The single request shows nothing more was sent after the tab closed.
    ASSERT_EQ(conversation->messages().size(), 3u);
    EXPECT_EQ(conversation->messages().back().content.size(), 2u);
    EXPECT_EQ(service.requests().size(), 1u);
}

// The request on its way fails as a cancelled transfer does, and a row says so; whatever it
// still had to deliver is dropped.
TEST_F(AgentTurnTest, StopDuringARequestEndsTheTurnWithAFailureAndDropsTheReply) {
    auto held =
        reply({toolUse("toolu_h", "run_command", JSONValue::object({{"command", "true"}}))});
    // A held reply is not delivered until releaseHeldReplies, which keeps the request in flight
    // while the test stops the turn.
    held.held = true;
    service.enqueue(held);
    agent->send("slow");
    ASSERT_TRUE(runMainLoopUntil([&] { return service.requests().size() == 1; }));
    agent->stop();
    EXPECT_FALSE(agent->isRunning());
    ASSERT_EQ(kinds(), (std::vector<EventKind>{EventKind::user, EventKind::failure}));
    EXPECT_EQ(agent->transcript().back().text, "The operation was canceled.");
    // Releasing the held reply afterwards adds no row, message or usage. A stopped request's reply
    // is dropped, even its token counts.
    ASSERT_TRUE(service.waitForAbandonedReply()) << "the transfer ends with the turn";
    service.releaseHeldReplies();
    EXPECT_EQ(agent->transcript().size(), 2u);
    EXPECT_EQ(agent->messages().size(), 1u);
    EXPECT_EQ(agent->usage(), TokenUsage{});

    // Whatever the stopped request still had to deliver came before the next turn's reply.
    service.enqueue(reply({text("Again.")}));
    agent->send("again");
    finishTurn();
    EXPECT_EQ(kinds(), (std::vector<EventKind>{EventKind::user, EventKind::failure, EventKind::user,
                                               EventKind::assistant}));
    EXPECT_EQ(sentMessages(1).dump().find("toolu_h"), std::string::npos);
    // Only the "Again." reply's 100 input tokens count; the dropped reply's do not.
    EXPECT_EQ(agent->usage().inputTokens, 100);

    // Stopped before its request left, a turn ends without a row.
    agent->clear();
    // No main-loop iteration runs between send and stop, so the request never leaves and the turn
    // ends with no failure row.
    agent->send("never sent");
    agent->stop();
    EXPECT_EQ(kinds(), (std::vector<EventKind>{EventKind::user}));
}

// Clear during a request empties the conversation; the cut request's failure comes after, as
// it would when the request came back.
TEST_F(AgentTurnTest, ClearDuringARequestShowsOnlyItsFailure) {
    auto held = reply({text("Late.")});
    held.held = true;
    service.enqueue(held);
    agent->send("slow");
    ASSERT_TRUE(runMainLoopUntil([&] { return service.requests().size() == 1; }));
    // clear empties the transcript and messages, and the cancelled request's failure row is still
    // added after that.
    agent->clear();
    EXPECT_FALSE(agent->isRunning());
    ASSERT_EQ(kinds(), (std::vector<EventKind>{EventKind::failure}));
    EXPECT_EQ(agent->transcript().back().text, "The operation was canceled.");
    EXPECT_TRUE(agent->messages().empty());
}

TEST_F(AgentTurnTest, ClearKeepsRateLimitsAndForgetsTheRest) {
    // One requests-limit and requests-remaining header pair yields the one rate-limit window
    // checked below.
    service.enqueue(
        reply({toolUse("toolu_c", "run_command", JSONValue::object({{"command", "echo hi"}}))},
              {{"anthropic-ratelimit-requests-limit", "50"},
               {"anthropic-ratelimit-requests-remaining", "49"}}));
    service.enqueue(reply({text("hi")}));  // no rate-limit headers: the snapshot stays
    agent->send("hello");
    finishTurn();
    ASSERT_EQ(agent->rateLimits().windows.size(), 1u);
    const RateLimitSnapshot limits = agent->rateLimits();
    // The mode is changed before clear to show that clear keeps it, since it differs from the
    // autoRun set in the constructor.
    agent->setMode(AgentPermissionMode::ask);

    agent->clear();
    EXPECT_TRUE(agent->transcript().empty());
    EXPECT_TRUE(agent->messages().empty());
    EXPECT_EQ(agent->usage(), TokenUsage{});
    // With no tokens left, the estimate is nullopt rather than zero.
    EXPECT_EQ(agent->estimatedCost(), std::nullopt);
    EXPECT_EQ(agent->rateLimits(), limits);
    EXPECT_EQ(agent->usageModel(), "claude-opus-5");
    EXPECT_EQ(agent->mode(), AgentPermissionMode::ask);
}

TEST_F(AgentTurnTest, ClearDuringACommandLeavesNothingOfTheTurn) {
    service.enqueue(
        reply({toolUse("toolu_s", "run_command", JSONValue::object({{"command", "sleep 30"}}))}));
    agent->send("sleep");
    // Waits until the command's row exists and is running, so the clear lands while the command
    // runs.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return agent->transcript().size() == 2 && run(1)->state().kind() == Kind::running;
    }));
    agent->clear();
    finishTurn();
    EXPECT_TRUE(agent->messages().empty());
    EXPECT_TRUE(agent->transcript().empty());
    // Only one request: the interrupted command's result is never sent.
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(AgentTurnTest, AFailedRequestIsShownAndTheNextSendFollowsIt) {
    // A 529 reply whose error message becomes the failure row's text.
    service.enqueue(FakeAIService::Reply::json(
        R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", 529));
    agent->send("first");
    finishTurn();
    EXPECT_EQ(agent->transcript().back().kind, EventKind::failure);
    EXPECT_EQ(agent->transcript().back().text, "Claude API error (529): Overloaded");
    // The user message stays in the conversation after the failure, and no assistant message is
    // added.
    EXPECT_EQ(agent->messages().size(), 1u);

    service.enqueue(reply({text("Back.")}));
    agent->send("second");
    finishTurn();
    EXPECT_EQ(agent->transcript().back().text, "Back.");
    // Both user messages go out back to back, with no assistant message between them.
    EXPECT_EQ(sentMessages(1).dump(),
              R"([{"role":"user","content":[{"type":"text","text":"first"}]},)"
              R"({"role":"user","content":[{"type":"text","text":"second"}]}])");
}

// Output that is no text, on this computer and on a host, goes as JSON carries it, each byte
// that is not UTF-8 escaped, and a binary key only as the user chooses: every later request is
// written, the user's own included. Text that cannot be written as it is says so once.
TEST_F(AgentTurnTest, OutputThatIsNoTextLeavesTheConversationWorking) {
    auto& server = test::SshdFixture::shared();
    tabs.openHost(AgentTestTabs::host("box", server.host(), server.user(), server.port()));
    TempDir folder;
    const auto pem = folder / "key";
    const auto der = folder / "key.der";
    // ssh-keygen writes a PEM RSA key, sed drops its first and last lines, and base64 -d turns the
    // rest into a binary DER file. A nonzero status stops the test here.
    ASSERT_EQ(ProcessRunner::run("/bin/sh",
                                 {"-c", "ssh-keygen -q -t rsa -b 1024 -m PEM -N '' -C '' -f '" +
                                            pem.string() + "' && sed '1d;$d' '" + pem.string() +
                                            "' | base64 -d > '" + der.string() + "'"},
                                 {})
                  .status,
              0);
    // An escape sequence's introducer before a byte that is no text.
    const std::string binary = "printf 'head\\033\\377\\376tail'";
    // The same binary output once locally and once on the host, then the DER key read with cat.
    service.enqueue(
        reply({toolUse("toolu_1", "run_command", JSONValue::object({{"command", binary}})),
               toolUse("toolu_2", "run_command",
                       JSONValue::object({{"command", binary}, {"host", "box"}})),
               toolUse("toolu_3", "run_command",
                       JSONValue::object({{"command", "cat " + der.string()}}))}));
    service.enqueue(reply({text("Done.")}));
    agent->send("look at the files");
    // The look-up finds the key in the file before the read runs; approved, its output still
    // goes only as the user chooses.
    ASSERT_TRUE(runMainLoopUntil([&] { return agent->pendingApproval() != nullptr; }));
    EXPECT_EQ(agent->pendingApproval()->reason().kind, WaitReason::Kind::secretContents);
    agent->pendingApproval()->resolve(
        ApprovalDecision::approve(agent->pendingApproval()->run()->command()));
    ASSERT_TRUE(runMainLoopUntil([&] { return agent->pendingRelease() != nullptr; }));
    // The release names exactly one kind of secret, a private key.
    EXPECT_EQ(agent->pendingRelease()->kinds(), std::vector{SecretScan::Kind::privateKey});
    agent->pendingRelease()->resolve(OutputReleaseChoice::sendRedacted);
    finishTurn();

    ASSERT_EQ(service.requests().size(), 2u);
    const JSONValue sent = sentMessages(1);
    const auto results = sent.arrayValue()->back().member("content")->arrayValue();
    ASSERT_EQ(results->size(), 3u);
    // The two command outputs are identical whether run locally or on the host. The bytes that are
    // not UTF-8 are written as \x escapes in the text.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(*results->at(i).member("content")->stringValue(),
                  "exit status 0\nhead\\x1b\\xff\\xfetail");
    // Not a byte of the key.
    EXPECT_EQ(*results->at(2).member("content")->stringValue(),
              "exit status 0\n[redacted private key]");

    service.enqueue(reply({text("Fine.")}));
    agent->send("and now?");
    finishTurn();
    service.enqueue(reply({text("Noted.")}));
    // The lone byte 0xe9 is not valid UTF-8. It is sent escaped as \xe9, and the transcript gains
    // one notice for it.
    agent->send("caf\xe9 au lait");
    finishTurn();
    // Four requests: two in the first turn and one each for the two later sends.
    ASSERT_EQ(service.requests().size(), 4u);
    const JSONValue last = sentMessages(3);
    EXPECT_EQ(last.arrayValue()->back().dump(),
              R"({"role":"user","content":[{"type":"text","text":"caf\\xe9 au lait"}]})");
    // No assistant row after the first user message, since the first reply had only tool uses. The
    // notice sits between the third user message and its reply.
    EXPECT_EQ(kinds(), (std::vector<EventKind>{
                           EventKind::user, EventKind::tool, EventKind::tool, EventKind::tool,
                           EventKind::assistant, EventKind::user, EventKind::assistant,
                           EventKind::user, EventKind::notice, EventKind::assistant}));
}

TEST_F(AgentTurnTest, UnknownHostNamesTheReachableOnes) {
    tabs.openHost(AgentTestTabs::host("Web1", "web.example.com"));
    // The tool use names a host "db" that no tab has open.
    service.enqueue(reply({toolUse("toolu_u", "read_file",
                                   JSONValue::object({{"path", "/etc/hosts"}, {"host", "db"}}))}));
    service.enqueue(reply({text("That host is not open.")}));
    agent->send("read hosts on db");
    finishTurn();
    // The error lists the reachable names in order, local first, and tells the model a tab must be
    // opened.
    EXPECT_EQ(sentMessages(1).arrayValue()->back().dump(),
              R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_u",)"
              R"("content":"No open session for host 'db'. Reachable now: local, Web1. The )"
              R"(user has to open a tab to a host before you can use it.","is_error":true}]})");
    // A call to an unknown host gets no tool row, only its error result.
    EXPECT_EQ(kinds(), (std::vector<EventKind>{EventKind::user, EventKind::assistant}));
}

// A host reached through its tab: a command, a file larger than a command line may be, and
// reading it back.
TEST_F(AgentTurnTest, WorksOnAnOpenHost) {
    auto& server = test::SshdFixture::shared();
    // A host tab on the shared test sshd; its scratch folder is read back from this process to
    // check the write.
    auto& box =
        tabs.openHost(AgentTestTabs::host("box", server.host(), server.user(), server.port()));
    const auto path = (server.scratch() / "agent-big.txt").string();
    std::string contents;
    // Builds at least 71,680 bytes of lines with single quotes and dollar signs. That is more than
    // one command line holds and needs quoting to survive.
    for (int i = 0; contents.size() < 70 * 1024; ++i)
        contents += "line " + std::to_string(i) + " with 'quotes' and $dollars\n";

    service.enqueue(reply({toolUse(
        "toolu_r", "run_command",
        JSONValue::object({{"command", "echo remote-$((6*7)); exit 4"}, {"host", "box"}}))}));
    service.enqueue(reply(
        {toolUse("toolu_w", "write_file",
                 JSONValue::object({{"path", path}, {"contents", contents}, {"host", "BOX"}}))}));
    service.enqueue(reply(
        {toolUse("toolu_f", "read_file", JSONValue::object({{"path", path}, {"host", "box"}}))}));
    service.enqueue(reply({text("Done.")}));
    agent->send("work on box");
    finishTurn();

    ASSERT_EQ(kinds(), (std::vector<EventKind>{EventKind::user, EventKind::tool, EventKind::tool,
                                               EventKind::tool, EventKind::assistant}));
    EXPECT_EQ(run(1)->hostPrefix(), "box: ");
    EXPECT_EQ(run(1)->state(), ToolRun::State::finished(4));
    EXPECT_EQ(run(1)->output().substr(0, 9), "remote-42");
    EXPECT_EQ(run(2)->command(), "box: write " + path);
    EXPECT_EQ(run(2)->state(), ToolRun::State::finished(0)) << run(2)->output();
    EXPECT_EQ(run(2)->output(), "wrote " + std::to_string(contents.size()) + " bytes to " + path);
    std::ifstream written(path, std::ios::binary);
    std::stringstream onDisk;
    onDisk << written.rdbuf();
    EXPECT_EQ(onDisk.str(), contents);
    EXPECT_EQ(run(3)->state(), ToolRun::State::finished(0));
    EXPECT_EQ(run(3)->output().substr(0, 30), contents.substr(0, 30));
    // Each outcome is echoed into the host's own tab.
    EXPECT_NE(box.terminal->written.find("echo remote-$((6*7)); exit 4 \u2014 exit 4"),
              std::string::npos);
    EXPECT_NE(box.terminal->written.find("box: read " + path + " \u2014 exit 0"),
              std::string::npos);
    // Nothing is echoed into the local tab when every call went to the host.
    EXPECT_EQ(local.terminal->written, "");
}

// The stored key for one test, the fixture's own again afterwards.
struct KeyForTheTest {
    // Stores a key for one test; the destructor puts the suite's key back even when an ASSERT ends
    // the test early.
    explicit KeyForTheTest(const std::string& key) { saveAPIKey(key); }
    ~KeyForTheTest() { saveAPIKey("sk-test-key"); }
};

TEST_F(AgentTurnTest, TheKeyIsReadOnceAndAgainWhenItMayHaveChanged) {
    // The surrounding spaces and newline are trimmed, so "sk-first" is what gets sent.
    KeyForTheTest stored("  sk-first \n");
    auto keySent = [&](std::size_t n) { return service.requests().at(n).header("x-api-key"); };
    service.enqueue(reply({text("one")}));
    agent->send("first");
    finishTurn();
    EXPECT_EQ(keySent(0), "sk-first");

    // Changed behind the program's back: the conversation keeps the key it read.
    saveAPIKey("sk-second");
    service.enqueue(reply({text("two")}));
    agent->send("second");
    finishTurn();
    EXPECT_EQ(keySent(1), "sk-first");

    // Refused: the conversation says so, offers Settings, and reads the key again next time.
    service.enqueue(FakeAIService::Reply::json(
        R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})",
        401));
    // The 401 authentication error is the case that makes the agent report keyRefused and read the
    // key again on the next send.
    agent->send("third");
    finishTurn();
    EXPECT_EQ(agent->transcript().back().kind, EventKind::failure);
    EXPECT_EQ(agent->transcript().back().text,
              "The Claude API refused the stored API key (invalid x-api-key). Check the key in "
              "Preferences → Claude API.");
    EXPECT_TRUE(agent->keyRefused());
    service.enqueue(reply({text("four")}));
    agent->send("fourth");
    finishTurn();
    // Request 3 is the fourth send, after the refused third. It reads the key saved earlier and
    // clears keyRefused.
    EXPECT_EQ(keySent(3), "sk-second");
    EXPECT_FALSE(agent->keyRefused());

    // Saved in the settings: read again at once.
    saveAPIKey("sk-third");
    // Emitting the settings signal makes the agent read the key again before its next request.
    tabs.settings().signal_api_key_changed().emit();
    service.enqueue(reply({text("five")}));
    agent->send("fifth");
    finishTurn();
    EXPECT_EQ(keySent(4), "sk-third");
}

TEST_F(AgentTurnTest, EndsThatNeedTheUserSayWhatToDo) {
    // Past the model's context: the failure says to clear.
    service.enqueue(FakeAIService::Reply::json(
        R"({"type":"error","error":{"type":"invalid_request_error",)"
        R"("message":"prompt is too long: 200119 tokens > 200000 maximum"}})",
        400));
    agent->send("go on");
    finishTurn();
    EXPECT_EQ(agent->transcript().back().kind, EventKind::failure);
    EXPECT_NE(agent->transcript().back().text.find("Clear the conversation"), std::string::npos);
    EXPECT_FALSE(agent->keyRefused());

    // Cut off at the output limit: a notice follows the partial text.
    JSONValue body = JSONValue::object(
        {{"content", JSONValue::array({text("The first half")})}, {"stop_reason", "max_tokens"}});
    service.enqueue(FakeAIService::Reply::json(body.dump()));
    agent->send("write a lot");
    finishTurn();
    const auto& events = agent->transcript();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].text, "The first half");
    EXPECT_EQ(events.back().kind, EventKind::notice);
    EXPECT_NE(events.back().text.find("cut off"), std::string::npos);
}

TEST_F(AgentTurnTest, EachRequestIsPricedAtItsOwnModel) {
    // Builds a reply reporting one million input tokens and no output, with end_turn, so each
    // request's price equals that model's price per million input tokens.
    const auto million = [](const char* model) {
        JSONValue body = JSONValue::object(
            {{"content", JSONValue::array({text(model)})},
             {"stop_reason", "end_turn"},
             {"usage", JSONValue::object({{"input_tokens", 1000000}, {"output_tokens", 0}})}});
        return FakeAIService::Reply::json(body.dump());
    };
    service.enqueue(million("opus"));
    agent->send("first");
    finishTurn();
    // Changing the model between turns prices the next request at the new model while earlier
    // usage keeps its own price.
    tabs.settings().setClaudeModel("claude-haiku-4-5");
    service.enqueue(million("haiku"));
    agent->send("second");
    finishTurn();
    // 5 dollars a million under claude-opus-5, then 1 under claude-haiku-4-5.
    EXPECT_DOUBLE_EQ(*agent->estimatedCost(), 6.0);
    EXPECT_EQ(agent->usageModel(), "claude-haiku-4-5");

    // Tokens of a model without a price leave the estimate out rather than short.
    tabs.settings().setClaudeModel("claude-unknown-1");
    service.enqueue(million("unknown"));
    agent->send("third");
    finishTurn();
    EXPECT_EQ(agent->estimatedCost(), std::nullopt);
    // clear drops the unpriced tokens, so after the next opus request the estimate returns at 5.0.
    agent->clear();
    tabs.settings().setClaudeModel("claude-opus-5");
    service.enqueue(million("opus again"));
    agent->send("fourth");
    finishTurn();
    EXPECT_DOUBLE_EQ(*agent->estimatedCost(), 5.0);
    // The cleared conversation is not sent again.
    EXPECT_EQ(sentMessages(3).arrayValue()->size(), 1u);
}

}  // namespace
}  // namespace quorvel
