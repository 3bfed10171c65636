/*
 * Tests ClaudeModels against a FakeAIService that queues scripted HTTP replies and records each
 * request it receives. The fetch tests check how pages of the model list are requested, how the
 * cursor from one page builds the next request, and where paging stops. They also check that a
 * failed or malformed page becomes an error and no partial list is returned. The cache test writes
 * a list through saveCache into a UserDefaults file and checks what cachedModels and cacheDate
 * read back, including each stored form that falls back to the built-in list.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "core/assistant/ClaudeModels.h"
#include "core/assistant/JSONValue.h"
#include "support/FakeAIService.h"
#include "support/TempDir.h"

using namespace quorvel;
using quorvel::test::errorText;
using quorvel::test::FakeAIService;

namespace {

// Wraps model objects in a list page: page(R"({"id":"m"})", R"("has_more":false)") gives
// {"data":[{"id":"m"}],"has_more":false}, and an empty rest leaves only the data member, so a
// reply with no paging fields can be built.
std::string page(const std::string& data, const std::string& rest) {
    return R"({"data":[)" + data + "]" + (rest.empty() ? "" : "," + rest) + "}";
}

// Fetches with a fixed key and a fresh token; the default empty workspace ID is the case where no
// workspace header is sent.
std::vector<ClaudeModel> fetch(const std::string& workspaceID = "") {
    return ClaudeModels::fetch("sk-models", workspaceID, CancellationToken());
}

}  // namespace

TEST(ClaudeModelsFetchTest, FollowsTheCursorWithTheListHeaders) {
    FakeAIService service;
    // The first page has display_name, max_input_tokens, a null max_tokens and an extra type
    // member, and its cursor holds a space and a slash so the encoding of after_id shows in the
    // second request.
    service.enqueue(FakeAIService::Reply::json(page(
        R"({"id":"claude-a","display_name":"Claude A","max_input_tokens":200000,"max_tokens":null,"type":"model"})",
        R"("has_more":true,"last_id":"claude a/1")")));
    service.enqueue(
        FakeAIService::Reply::json(page(R"({"id":"claude-b"})", R"("has_more":false)")));

    auto models = fetch("wrk_9");

    // A model without display_name takes its id as display name, a null or missing token count
    // becomes nullopt, and models from both pages come back in page order.
    EXPECT_EQ(models,
              (std::vector<ClaudeModel>{{"claude-a", "Claude A", 200000, std::nullopt},
                                        {"claude-b", "claude-b", std::nullopt, std::nullopt}}));
    auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/v1/models?limit=100");
    // The second request repeats the limit and adds the previous last_id percent-encoded: the
    // space becomes %20 and the slash %2F.
    EXPECT_EQ(requests[1].target, "/v1/models?limit=100&after_id=claude%20a%2F1");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].header("x-api-key"), "sk-models");
    EXPECT_EQ(requests[0].header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(requests[0].header("anthropic-workspace-id"), "wrk_9");
    // A GET with an empty body sends neither a beta header nor a Content-Type.
    EXPECT_FALSE(requests[0].header("anthropic-beta"));
    EXPECT_FALSE(requests[0].header("Content-Type"));
}

TEST(ClaudeModelsFetchTest, PagingStopsAtTheLimitOrWithoutACursor) {
    {
        FakeAIService service;
        // The fallback reply always promises another page, so only the page cap ends the loop:
        // five requests, one model each.
        service.setFallback(
            FakeAIService::Reply::json(page(R"({"id":"m"})", R"("has_more":true,"last_id":"m")")));
        EXPECT_EQ(fetch().size(), 5u);
        EXPECT_EQ(service.requests().size(), 5u);
    }
    // Each of these replies ends paging after one request: has_more without last_id, a null
    // has_more, or no paging fields at all.
    for (const char* rest : {R"("has_more":true)", R"("has_more":null,"last_id":"m")", ""}) {
        FakeAIService service;
        service.setFallback(FakeAIService::Reply::json(page(R"({"id":"m"})", rest)));
        EXPECT_EQ(fetch().size(), 1u) << rest;
        // An empty workspace ID sends no workspace header rather than an empty one.
        EXPECT_FALSE(service.requests().at(0).header("anthropic-workspace-id"));
    }
}

TEST(ClaudeModelsFetchTest, FailuresDropEveryPage) {
    FakeAIService::Reply plain;
    plain.status = 500;
    plain.body = "gateway down";
    struct Case {
        FakeAIService::Reply reply;
        std::string text;
    };
    // The error text takes error.message from a JSON error body and the raw body otherwise, with
    // the status in parentheses.
    const Case cases[] = {
        {FakeAIService::Reply::json(
             R"({"error":{"type":"authentication_error","message":"invalid x-api-key"}})", 401),
         "Could not list models (401): invalid x-api-key"},
        {plain, "Could not list models (500): gateway down"},
    };
    for (const auto& c : cases) {
        FakeAIService service;
        service.enqueue(
            FakeAIService::Reply::json(page(R"({"id":"a"})", R"("has_more":true,"last_id":"a")")));
        service.enqueue(
            FakeAIService::Reply::json(page(R"({"id":"b"})", R"("has_more":true,"last_id":"b")")));
        // Two good pages come before the failure, so the check below shows that pages already read
        // are dropped with the throw.
        service.enqueue(c.reply);
        // This entry survives only if fetch throws before the assignment, which proves no partial
        // list is handed back.
        std::vector<ClaudeModel> models{{"untouched", "", {}, {}}};
        EXPECT_EQ(errorText([&] { models = fetch(); }), c.text);
        EXPECT_EQ(models.size(), 1u);
    }
    // A page without data, a model without id, a non-numeric max_tokens and a body that is not
    // JSON each throw JSONError instead of a status error.
    for (const char* body : {R"({"has_more":false})", R"({"data":[{"display_name":"no id"}]})",
                             R"({"data":[{"id":"m","max_tokens":"lots"}]})", "<html>"}) {
        FakeAIService service;
        service.enqueue(FakeAIService::Reply::json(body));
        EXPECT_THROW(fetch(), JSONError) << body;
    }
}

TEST(ClaudeModelsCacheTest, SavedListReadsBackOrFallsBackToTheBuiltInOne) {
    quorvel::test::TempDir folder;
    UserDefaults defaults(folder / "defaults.json");
    const auto& builtIn = ClaudeModels::builtInModels();
    // With nothing saved, cachedModels returns the three built-in models and there is no cache
    // date.
    ASSERT_EQ(builtIn.size(), 3u);
    EXPECT_EQ(builtIn[0], (ClaudeModel{"claude-opus-5", "Claude Opus 5", 1000000, 128000}));
    EXPECT_EQ(builtIn[2], (ClaudeModel{"claude-haiku-4-5", "Claude Haiku 4.5", 200000, 64000}));
    EXPECT_EQ(ClaudeModels::cachedModels(defaults), builtIn);
    EXPECT_FALSE(ClaudeModels::cacheDate(defaults));

    // Absent optional fields are left out of the stored JSON, keys go in the order id,
    // displayName, maxInputTokens, maxTokens, and the list keeps its given order.
    std::vector<ClaudeModel> saved{{"b", "B", std::nullopt, 5}, {"a", "A", 7, std::nullopt}};
    ClaudeModels::saveCache(saved, defaults);
    auto date = ClaudeModels::cacheDate(defaults);
    ASSERT_TRUE(date);
    auto data = defaults.data(ClaudeModels::kCacheKey);
    ASSERT_TRUE(data);
    EXPECT_EQ(
        std::string(data->begin(), data->end()),
        R"([{"id":"b","displayName":"B","maxTokens":5},{"id":"a","displayName":"A","maxInputTokens":7}])");
    // A new UserDefaults on the same file reads the list back, so saveCache reaches the file and
    // not only memory.
    EXPECT_EQ(ClaudeModels::cachedModels(UserDefaults(folder / "defaults.json")), saved);

    // Saving an empty list changes neither the stored list nor its date.
    ClaudeModels::saveCache({}, defaults);
    EXPECT_EQ(ClaudeModels::cachedModels(defaults), saved);
    EXPECT_EQ(ClaudeModels::cacheDate(defaults), date);

    // An empty array, an entry without displayName, text that is not JSON and a single object
    // instead of an array all fall back to the built-in list.
    for (const char* stored :
         {"[]", R"([{"id":"x"}])", "not json", R"({"id":"x","displayName":"X"})"}) {
        std::string text = stored;
        defaults.setData(ClaudeModels::kCacheKey, {text.begin(), text.end()});
        EXPECT_EQ(ClaudeModels::cachedModels(defaults), builtIn) << stored;
    }
}
