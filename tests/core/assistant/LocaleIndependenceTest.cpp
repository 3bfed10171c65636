/*
 * Runs JSON parsing and writing, request building, rate-limit header reading and token formatting
 * while LC_NUMERIC uses a comma, then checks each result uses a dot. The locale is compiled with
 * localedef into a temporary folder found through LOCPATH, and the test skips when that cannot be
 * done. All values are captured while the locale is active, and the previous locale is restored
 * before any check runs.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "core/assistant/ClaudeAgent.h"
#include "core/assistant/RateLimitSnapshot.h"
#include "core/assistant/UsageFormat.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

using namespace quorvel;

// Under a German LC_NUMERIC the decimal separator is a comma; nothing sent or shown may
// follow it.
TEST(LocaleIndependenceTest, NumbersAreTheSameUnderAGermanLocale) {
    quorvel::test::TempDir locales;
    quorvel::test::ScopedEnvironment environment;
    // The compiled locale is looked up through LOCPATH in the temporary folder, so no installed
    // system locale is needed.
    environment.set("LOCPATH", locales.path().string());
    const std::string build =
        "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // The current LC_NUMERIC is copied into a string before it changes, because the pointer
    // setlocale returns can be overwritten by the next call.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (std::system(build.c_str()) != 0 || !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "the German locale could not be built";
    // Confirms the locale really uses a comma, so a passing test means the code did not follow it.
    ASSERT_EQ(std::string(localeconv()->decimal_point), ",");

    auto value = JSONValue::parse(R"({"r":2.5,"i":8000})");
    const std::string dumped = value.dump();
    // The body must carry the tool weight as 0.25 and max_tokens as 8000.
    const std::string body =
        ClaudeAgent("m", "").requestBody("s", {}, {JSONValue::object({{"weight", 0.25}})});
    const Moment now = momentNow();
    RateLimitSnapshot snapshot({{"retry-after", "1.5"}, {"x-ratelimit-reset-tokens", "6.5"}}, now);
    const std::string tokens = formatTokenCount(1500);
    const std::string millions = formatTokenCount(2500000);
    // Restored before the checks, so an ASSERT that returns early cannot leave the locale set for
    // later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());

    EXPECT_EQ(value.member("r")->numberValue(), 2.5);
    EXPECT_EQ(dumped, R"({"r":2.5,"i":8000})");
    EXPECT_NE(body.find(R"("tools":[{"weight":0.25}])"), std::string::npos) << body;
    EXPECT_NE(body.find(R"("max_tokens":8000)"), std::string::npos) << body;
    EXPECT_EQ(snapshot.retryAfter, 1.5);
    ASSERT_EQ(snapshot.windows.size(), 1u);
    // The reset of 6.5 seconds is read with a dot even though the active locale expects a comma.
    EXPECT_EQ(snapshot.windows[0].resetsAt, now + std::chrono::duration<double>(6.5));
    // formatTokenCount writes one decimal for thousands and two for millions here.
    EXPECT_EQ(tokens, "1.5K");
    EXPECT_EQ(millions, "2.50M");
}
