#include <gtest/gtest.h>

#include <cstring>

#include "ClientTestSupport.h"
#include "core/assistant/AssistantError.h"
#include "core/assistant/ClaudeAssistant.h"
#include "core/assistant/FoundationModelsAssistant.h"
#include "core/store/APIKeyStore.h"
#include "core/store/AppSettings.h"
#include "support/FakeAIService.h"
#include "support/TempDir.h"

using namespace quorvel;
using quorvel::test::errorText;
using quorvel::test::FakeAIService;

namespace {

constexpr const char* kKey = "sk-suggest-key";

class ClaudeAssistantTest : public ::testing::Test {
  protected:
    quorvel::test::StoredAPIKey key{kKey};

    CommandSuggestion suggest(const std::string& request = "free space",
                              const AssistantContext& context = {"local Debian 12, shell bash",
                                                                 {}}) {
        return ClaudeAssistant("claude-haiku-4-5", "")
            .suggest(request, context, CancellationToken());
    }

    // A 200 reply whose text blocks hold the given texts.
    static FakeAIService::Reply replyWithTexts(
        const std::vector<std::string>& texts,
        const std::string& rest = R"("stop_reason":"end_turn")") {
        JSONValue::Array blocks;
        for (const auto& text : texts)
            blocks.push_back(JSONValue::object({{"type", "text"}, {"text", text}}));
        std::string content = JSONValue(std::move(blocks)).dump();
        return FakeAIService::Reply::json(R"({"content":)" + content + "," + rest + "}");
    }

    FakeAIService service;
};

}  // namespace

TEST_F(ClaudeAssistantTest, PostsOneUserMessageWithTheFixedBody) {
    service.enqueue(replyWithTexts(
        {R"({"command":"df -h","explanation":"Shows free space.","caution":null})"}));
    auto suggestion = ClaudeAssistant("claude-haiku-4-5", "wrk_2")
                          .suggest("free space", {"local Debian 12, shell bash", "$ ls\nfile"},
                                   CancellationToken());
    EXPECT_EQ(suggestion, (CommandSuggestion{"df -h", "Shows free space.", std::nullopt}));

    auto request = service.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/messages");
    EXPECT_EQ(request.header("x-api-key"), kKey);
    EXPECT_EQ(request.header("anthropic-beta"), "server-side-fallback-2026-07-01");
    EXPECT_EQ(request.header("anthropic-workspace-id"), "wrk_2");
    const std::string system = JSONValue(ClaudeAssistant::kSystemPrompt).dump();
    EXPECT_EQ(request.body,
              R"({"model":"claude-haiku-4-5","max_tokens":8000,"system":)" + system +
                  R"(,"messages":[{"role":"user","content":"Session: local Debian 12, shell bash\n)"
                  R"(Recent terminal output:\n```\n$ ls\nfile\n```\nRequest: free space"}],)"
                  R"("output_config":{"effort":"low"},"fallbacks":"default"})");
    EXPECT_EQ(std::strlen(ClaudeAssistant::kSystemPrompt), 596u);
}

TEST_F(ClaudeAssistantTest, UserTextLeavesOutAnEmptyTerminalBlock) {
    for (const auto& output : {std::optional<std::string>(), std::optional<std::string>("")})
        EXPECT_EQ(ClaudeAssistant::userText(" list  ", {"SSH session to 'web'", output}),
                  "Session: SSH session to 'web'\nRequest:  list  ");
}

TEST_F(ClaudeAssistantTest, ReadsTheSuggestionFromTheTextBlocks) {
    struct Case {
        const char* name;
        FakeAIService::Reply reply;
        CommandSuggestion expected;
    };
    const Case cases[] = {
        {"split over two blocks",
         replyWithTexts({R"({"command":"ls",)", R"("explanation":"Lists."})"}),
         {"ls", "Lists.", std::nullopt}},
        {"no text block",
         FakeAIService::Reply::json(R"({"content":[{"type":"thinking","thinking":"x"}]})"),
         {"", "", std::nullopt}},
        {"a text block without text",
         FakeAIService::Reply::json(R"({"content":[{"type":"text"},{"type":"text","text":"hi"}]})"),
         {"", "hi", std::nullopt}},
    };
    for (const auto& c : cases) {
        service.enqueue(c.reply);
        EXPECT_EQ(suggest(), c.expected) << c.name;
    }
}

TEST_F(ClaudeAssistantTest, FailuresGiveTheUserTheirText) {
    struct Case {
        const char* name;
        FakeAIService::Reply reply;
        std::string text;
    };
    const Case cases[] = {
        {"rate limited",
         FakeAIService::Reply::json(
             R"({"error":{"message":"Rate limit exceeded"}})", 429,
             {{"retry-after", "12"}, {"anthropic-ratelimit-requests-remaining", "0"}}),
         "Claude API error (429): Rate limit exceeded"},
        {"refusal", replyWithTexts({"no"}, R"("stop_reason":"refusal")"),
         "The model declined this request: safety refusal"},
        {"refusal with an empty explanation",
         replyWithTexts({}, R"("stop_reason":"refusal","stop_details":{"explanation":""})"),
         "The model declined this request: "},
    };
    for (const auto& c : cases) {
        service.enqueue(c.reply);
        EXPECT_EQ(errorText([&] { suggest(); }), c.text) << c.name;
    }
    for (const char* body :
         {R"({"stop_reason":"end_turn"})", R"({"content":[{"text":"x"}]})", "\xff"}) {
        service.enqueue(FakeAIService::Reply::json(body));
        EXPECT_THROW(suggest(), JSONError) << body;
    }
}

TEST_F(ClaudeAssistantTest, TheFactoryFollowsTheSettingsAndChecksNothing) {
    quorvel::test::TempDir folder;
    AppSettings settings(std::make_shared<UserDefaults>(folder / "defaults.json"));
    settings.setAssistantBackend(AssistantBackend::claude);
    settings.setClaudeModel("claude-sonnet-5");
    settings.setClaudeWorkspaceID("wrk_3");
    deleteAPIKey();
    auto claude = makeCommandAssistant(settings);
    auto asClaude = std::dynamic_pointer_cast<const ClaudeAssistant>(claude);
    ASSERT_TRUE(asClaude);
    EXPECT_EQ(asClaude->model(), "claude-sonnet-5");
    EXPECT_EQ(asClaude->workspaceID(), "wrk_3");
    EXPECT_EQ(errorText([&] { claude->suggest("x", {}, CancellationToken()); }),
              "No Claude API key is set. Add one in Preferences → Claude API.");
    EXPECT_TRUE(service.requests().empty());

    // A backend already made keeps its settings after they change.
    settings.setAssistantBackend(AssistantBackend::onDevice);
    EXPECT_TRUE(std::dynamic_pointer_cast<const ClaudeAssistant>(claude));
    auto onDevice = makeCommandAssistant(settings);
    ASSERT_TRUE(std::dynamic_pointer_cast<const FoundationModelsAssistant>(onDevice));
    EXPECT_EQ(
        errorText([&] { onDevice->suggest("x", {}, CancellationToken()); }),
        "This computer doesn't support the on-device model. Switch to Claude in Preferences → "
        "Command Assistant.");
}

TEST(ExtractSuggestionTest, ReadsTheObjectOrFallsBackToTheText) {
    struct Case {
        std::string text;
        CommandSuggestion expected;
    };
    const std::string fenced =
        "```json\n{\"command\":\"du -sh *\",\"explanation\":\"Sizes.\"}\n```";
    const std::string two =
        R"({"command":"a","explanation":"A"} {"command":"b","explanation":"B"})";
    const std::string noExplanation = R"({"command":"ls"})";
    const Case cases[] = {
        {R"({"command":" rm -rf x ","explanation":"Deletes.","caution":"Irreversible."})",
         {" rm -rf x ", "Deletes.", "Irreversible."}},
        {R"({"command":"ls","explanation":"","caution":""})", {"ls", "", std::nullopt}},
        {R"({"command":"ls","explanation":"e","caution":" "})", {"ls", "e", " "}},
        {R"({"command":"ls","explanation":"e","caution":null})", {"ls", "e", std::nullopt}},
        {fenced, {"du -sh *", "Sizes.", std::nullopt}},
        {"Here you go: " + noExplanation, {"", "Here you go: " + noExplanation, std::nullopt}},
        {two, {"", two, std::nullopt}},
        {"} reversed {", {"", "} reversed {", std::nullopt}},
        {"", {"", "", std::nullopt}},
        {R"({"command":1,"explanation":"e"})",
         {"", R"({"command":1,"explanation":"e"})", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(extractSuggestion(c.text), c.expected) << c.text;
}

TEST(AssistantErrorTest, UserTexts) {
    EXPECT_STREQ(AssistantError::httpError(404, "").what(), "Claude API error (404): ");
    EXPECT_STREQ(AssistantError::refused("safety refusal").what(),
                 "The model declined this request: safety refusal");
    EXPECT_STREQ(AssistantError::unavailable("u").what(), "u");
    EXPECT_STREQ(AssistantError::failed("f").what(), "f");
}
