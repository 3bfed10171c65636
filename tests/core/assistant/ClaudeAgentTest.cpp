#include <glibmm.h>
#include <gtest/gtest.h>

#include <future>

#include "ClientTestSupport.h"
#include "core/assistant/AssistantError.h"
#include "core/assistant/ClaudeAPI.h"
#include "core/assistant/ClaudeAgent.h"
#include "core/store/APIKeyStore.h"
#include "platform/ProcessRunner.h"
#include "support/FakeAIService.h"
#include "support/MainLoopUntil.h"

using namespace quorvel;
using quorvel::test::errorText;
using quorvel::test::FakeAIService;

namespace {

constexpr const char* kKey = "sk-test-secret-key";

class ClaudeAgentTest : public ::testing::Test {
  protected:
    quorvel::test::StoredAPIKey key{kKey};

    AgentTurn send(const ClaudeAgent& agent = ClaudeAgent("claude-opus-5", "")) {
        return agent.send("You are the agent.", {{"user", {AgentContentBlock::text("hi")}}}, {},
                          CancellationToken());
    }

    FakeAIService service;
};

}  // namespace

TEST_F(ClaudeAgentTest, PostsTheConversationWithTheFixedHeadersAndBody) {
    service.enqueue(FakeAIService::Reply::json(R"({"content":[]})"));
    JSONValue tool = JSONValue::object(
        {{"name", "run_command"},
         {"input_schema",
          JSONValue::object({{"type", "object"}, {"required", JSONValue::array({"command"})}})}});
    std::vector<AgentMessage> conversation{
        {"user", {AgentContentBlock::text("list files")}},
        {"assistant",
         {AgentContentBlock::toolUse("tu_1", "run_command",
                                     JSONValue::object({{"command", "ls"}, {"n", 2}}))}},
        {"user", {AgentContentBlock::toolResult("tu_1", "a\nb", false)}},
    };
    ClaudeAgent("claude-sonnet-5", "wrk_1")
        .send("System.", conversation, {tool}, CancellationToken());

    ASSERT_EQ(service.requests().size(), 1u);
    auto request = service.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/messages");
    HTTPHeaderFields ours;
    for (const auto& header : request.headers)
        if (header.first == "Content-Type" || header.first.rfind("x-", 0) == 0 ||
            header.first.rfind("anthropic-", 0) == 0)
            ours.push_back(header);
    EXPECT_EQ(ours, (HTTPHeaderFields{{"Content-Type", "application/json"},
                                      {"x-api-key", kKey},
                                      {"anthropic-version", "2023-06-01"},
                                      {"anthropic-beta", "server-side-fallback-2026-07-01"},
                                      {"anthropic-workspace-id", "wrk_1"}}));
    EXPECT_EQ(
        request.body,
        R"({"model":"claude-sonnet-5","system":"System.","messages":[)"
        R"({"role":"user","content":[{"type":"text","text":"list files"}]},)"
        R"({"role":"assistant","content":[{"type":"tool_use","id":"tu_1","name":"run_command","input":{"command":"ls","n":2}}]},)"
        R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"tu_1","content":"a\nb","is_error":false}]}],)"
        R"("tools":[{"name":"run_command","input_schema":{"type":"object","required":["command"]}}],)"
        R"("fallbacks":"default","max_tokens":8000,"output_config":{"effort":"medium"}})");
}

TEST_F(ClaudeAgentTest, WorkspaceHeaderOnlyForANonEmptyID) {
    for (const std::string id : {"", " "}) {
        FakeAIService fresh;
        fresh.enqueue(FakeAIService::Reply::json(R"({"content":[]})"));
        send(ClaudeAgent("m", id));
        auto header = fresh.requests().at(0).header("anthropic-workspace-id");
        EXPECT_EQ(header.has_value(), !id.empty()) << "id '" << id << "'";
    }
}

TEST_F(ClaudeAgentTest, ReadsBlocksUsageStopReasonAndRateLimits) {
    service.enqueue(FakeAIService::Reply::json(
        R"({"id":"msg_1","content":[)"
        R"({"type":"text","text":"A"},{"type":"text","text":""},)"
        R"({"type":"thinking","thinking":"hmm","signature":"s1","n":1.5},)"
        R"({"type":"tool_use","id":"tu_9","name":"list_hosts","input":{},"extra":1},)"
        R"({"type":"text","text":"B"}],)"
        R"("stop_reason":"tool_use","usage":{"input_tokens":12,"cache_read_input_tokens":3}})",
        200,
        {{"anthropic-ratelimit-requests-limit", "50"},
         {"anthropic-ratelimit-requests-remaining", "49"}}));
    AgentTurn turn = send();

    EXPECT_EQ(turn.text(), "A\nB");
    ASSERT_EQ(turn.toolUses().size(), 1u);
    EXPECT_EQ(turn.toolUses()[0].id, "tu_9");
    EXPECT_EQ(turn.toolUses()[0].input, JSONValue::object());
    EXPECT_EQ(turn.stopReason, "tool_use");
    EXPECT_EQ(turn.usage, (TokenUsage{12, 0, 0, 3}));
    ASSERT_EQ(turn.rateLimits.windows.size(), 1u);
    EXPECT_EQ(turn.rateLimits.windows[0].limit, 50);
    EXPECT_EQ(turn.rateLimits.windows[0].remaining, 49);
    // The unmodelled block goes back exactly as it came, its own type included.
    ASSERT_EQ(turn.content.size(), 5u);
    EXPECT_EQ(turn.content[2].toJSON().dump(),
              R"({"type":"thinking","thinking":"hmm","signature":"s1","n":1.5})");
    // Keys of a modelled block that the program does not read are not sent back.
    EXPECT_EQ(turn.content[3].toJSON().dump(),
              R"({"type":"tool_use","id":"tu_9","name":"list_hosts","input":{}})");
}

TEST_F(ClaudeAgentTest, AReplyWithoutUsageCountsZero) {
    service.enqueue(FakeAIService::Reply::json(
        R"({"content":[{"type":"tool_use","id":"1","name":"x","input":null}]})"));
    AgentTurn turn = send();
    EXPECT_EQ(turn.usage, TokenUsage{});
    EXPECT_EQ(turn.text(), "");
    EXPECT_FALSE(turn.stopReason);
}

TEST_F(ClaudeAgentTest, FailuresGiveTheUserTheirText) {
    struct Case {
        const char* name;
        FakeAIService::Reply reply;
        std::string text;
    };
    FakeAIService::Reply plain;
    plain.status = 500;
    plain.body = "upstream broke";
    FakeAIService::Reply notUTF8;
    notUTF8.status = 502;
    notUTF8.body = "\xff\xfe oops";
    const Case cases[] = {
        {"envelope",
         FakeAIService::Reply::json(
             R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", 529),
         "Claude API error (529): Overloaded"},
        {"rate limited",
         FakeAIService::Reply::json(R"({"error":{"message":"Slow down"}})", 429,
                                    {{"retry-after", "30"}}),
         "Claude API error (429): Slow down"},
        {"plain text", plain, "Claude API error (500): upstream broke"},
        {"not UTF-8", notUTF8, "Claude API error (502): unknown error"},
        {"201 is no success", FakeAIService::Reply::json(R"({"content":[]})", 201),
         R"(Claude API error (201): {"content":[]})"},
        {"empty error body", FakeAIService::Reply::json("", 503), "Claude API error (503): "},
        {"the key echoed back",
         FakeAIService::Reply::json(
             std::string(R"({"error":{"message":"bad key )") + kKey + R"("}})", 401),
         "The Claude API refused the stored API key (bad key [API key]). Check the key in "
         "Preferences → Claude API."},
        {"past the context",
         FakeAIService::Reply::json(
             R"({"type":"error","error":{"type":"invalid_request_error",)"
             R"("message":"prompt is too long: 210000 tokens > 200000 maximum"}})",
             400),
         "The conversation has grown past what the model can read (prompt is too long: 210000 "
         "tokens > 200000 maximum). Clear the conversation to go on."},
        {"redirect not followed",
         FakeAIService::Reply::json("moved", 307, {{"Location", "/v1/elsewhere"}}),
         "Claude API error (307): moved"},
        {"refusal",
         FakeAIService::Reply::json(
             R"({"content":[],"stop_reason":"refusal","usage":{"input_tokens":5}})"),
         "The model declined this request: safety refusal"},
        {"refusal without explanation",
         FakeAIService::Reply::json(R"({"content":[],"stop_reason":"refusal","stop_details":{}})"),
         "The model declined this request: safety refusal"},
        {"refusal explained",
         FakeAIService::Reply::json(
             R"({"content":[],"stop_reason":"refusal","stop_details":{"explanation":"Not this."}})"),
         "The model declined this request: Not this."},
    };
    for (const auto& c : cases) {
        service.enqueue(c.reply);
        EXPECT_EQ(errorText([&] { send(); }), c.text) << c.name;
    }
    EXPECT_EQ(service.requests().size(), std::size(cases));
}

TEST_F(ClaudeAgentTest, AReplyOfTheWrongShapeIsADecodingError) {
    FakeAIService::Reply notUTF8 =
        FakeAIService::Reply::json("{\"content\":[{\"type\":\"text\",\"text\":\"\xff\"}]}");
    const FakeAIService::Reply replies[] = {
        FakeAIService::Reply::json(R"({"stop_reason":"end_turn"})"),
        FakeAIService::Reply::json("not json"),
        FakeAIService::Reply::json("[1,2]"),
        notUTF8,
        FakeAIService::Reply::json(R"({"content":[{"text":"no type"}]})"),
        FakeAIService::Reply::json(R"({"content":[{"type":"tool_use","id":"1","name":"x"}]})"),
        FakeAIService::Reply::json(
            R"({"content":[{"type":"tool_result","tool_use_id":"1","content":[1]}]})"),
        FakeAIService::Reply::json(R"({"content":[],"usage":{"input_tokens":"many"}})"),
        FakeAIService::Reply::json(std::string(100000, '[') + std::string(100000, ']')),
    };
    for (const auto& reply : replies) {
        service.enqueue(reply);
        EXPECT_THROW(send(), JSONError) << reply.body.substr(0, 80);
    }
}

TEST_F(ClaudeAgentTest, NoKeyOrAnEmptyKeySendsNothing) {
    for (bool stored : {false, true}) {
        if (stored)
            saveAPIKey("");
        else
            deleteAPIKey();
        EXPECT_EQ(errorText([&] { send(); }),
                  "No Claude API key is set. Add one in Preferences → Claude API.");
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(ClaudeAgentTest, HeaderValuesWithControlCharactersAreRefusedWithoutTheKey) {
    const std::string badKey = std::string(kKey) + "\r\nX-Injected: 1";
    saveAPIKey(badKey);
    std::string text = errorText([&] { send(); });
    EXPECT_NE(text.find("API key"), std::string::npos) << text;
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;

    saveAPIKey(kKey);
    text = errorText([&] { send(ClaudeAgent("m", "wrk\n1")); });
    EXPECT_NE(text.find("workspace ID"), std::string::npos) << text;
    EXPECT_TRUE(service.requests().empty());
}

// A refused connection says where Quorvel tried and what to do, not the network library's
// own words.
TEST_F(ClaudeAgentTest, AnUnansweredAddressIsNamedWithWhatToDo) {
    int port = 0;
    {
        FakeAIService gone;
        port = gone.port();
    }
    quorvel::test::ScopedEnvironment environment;
    environment.set(ClaudeAPI::kBaseURLVariable, "http://127.0.0.1:" + std::to_string(port));
    const std::string text = errorText([&] { send(); });
    EXPECT_EQ(text, "Quorvel couldn\u2019t connect to the AI service at \u201C127.0.0.1:" +
                        std::to_string(port) +
                        "\u201D: nothing answered there. Check that this computer is online "
                        "and that no firewall blocks the connection, then try again.");
}

TEST_F(ClaudeAgentTest, PlainHTTPIsRefusedExceptOnLoopback) {
    quorvel::test::ScopedEnvironment environment;
    for (const char* base :
         {"http://example.com", "http://127.example.com:8080", "ftp://127.0.0.1", "no address"}) {
        environment.set(ClaudeAPI::kBaseURLVariable, base);
        std::string text = errorText([&] { send(); });
        EXPECT_NE(text, "(no error)") << base;
        EXPECT_EQ(text.find("AI service at"), std::string::npos) << base << ": " << text;
        EXPECT_EQ(text.find(kKey), std::string::npos);
    }
    EXPECT_TRUE(service.requests().empty());
    // The loopback address in another spelling is still this computer, and a proxy set up
    // for the network does not capture it.
    environment.set("http_proxy", "http://127.0.0.1:9");
    environment.set(ClaudeAPI::kBaseURLVariable,
                    "http://LocalHost:" + std::to_string(service.port()) + "/");
    service.enqueue(FakeAIService::Reply::json(R"({"content":[]})"));
    EXPECT_NO_THROW(send());
}

TEST_F(ClaudeAgentTest, TransportFailuresNeverShowTheKey) {
    auto transportError = [&] {
        try {
            send();
        } catch (const HTTPError& error) {
            return std::string(error.what());
        }
        return std::string("(no transport error)");
    };
    FakeAIService::Reply notHTTP;
    notHTTP.raw = "SSH-2.0-OpenSSH\r\n\r\n";
    service.enqueue(notHTTP);
    const std::string garbled = transportError();
    quorvel::test::ScopedEnvironment environment;
    environment.set(ClaudeAPI::kBaseURLVariable, "http://127.0.0.1:1");
    const std::string unreachable = transportError();
    for (const auto& text : {garbled, unreachable}) {
        EXPECT_NE(text, "(no transport error)");
        EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    }
}

TEST_F(ClaudeAgentTest, CancellingDuringASlowAnswerAbortsTheTransfer) {
    FakeAIService::Reply slow = FakeAIService::Reply::json(R"({"content":[]})");
    slow.held = true;
    service.enqueue(slow);
    CancellationToken cancel;
    auto result =
        std::async(std::launch::async, [&] { ClaudeAgent("m", "").send("s", {}, {}, cancel); });
    ASSERT_TRUE(service.waitForRequests(1));
    cancel.cancel();
    ASSERT_EQ(result.wait_for(test::kWaitLimit), std::future_status::ready);
    EXPECT_THROW(result.get(), CancelledError);
    EXPECT_TRUE(service.waitForAbandonedReply());
}

TEST_F(ClaudeAgentTest, BackgroundSendDeliversOnTheMainThreadAndNothingOnceCancelled) {
    const auto spinUntil = [](const std::function<bool()>& done) {
        return test::runMainLoopUntil(done);
    };
    service.enqueue(FakeAIService::Reply::json(R"({"content":[{"type":"text","text":"done"}]})"));
    std::optional<AgentTurn> delivered;
    auto task = ClaudeAgent("m", "").sendInBackground(
        "s", {}, {}, [&](AgentTurn turn) { delivered = std::move(turn); },
        [](std::exception_ptr) { ADD_FAILURE(); });
    ASSERT_TRUE(spinUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(delivered->text(), "done");

    FakeAIService::Reply slow = FakeAIService::Reply::json(R"({"content":[]})");
    slow.held = true;
    service.enqueue(slow);
    bool anything = false;
    auto cancelled = ClaudeAgent("m", "").sendInBackground(
        "s", {}, {}, [&](AgentTurn) { anything = true; },
        [&](std::exception_ptr) { anything = true; });
    ASSERT_TRUE(service.waitForRequests(2));
    cancelled.cancel();
    EXPECT_TRUE(service.waitForAbandonedReply());
    // A later send's delivery comes after whatever the cancelled one posted.
    service.enqueue(FakeAIService::Reply::json(R"({"content":[{"type":"text","text":"later"}]})"));
    delivered.reset();
    auto later = ClaudeAgent("m", "").sendInBackground(
        "s", {}, {}, [&](AgentTurn turn) { delivered = std::move(turn); },
        [](std::exception_ptr) { ADD_FAILURE(); });
    ASSERT_TRUE(spinUntil([&] { return delivered.has_value(); }));
    EXPECT_FALSE(anything);
}
