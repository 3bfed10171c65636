/*
 * Tests how RateLimitSnapshot turns response headers into a retry-after value and per-dimension
 * windows of limit, remaining and reset time, measured against the fixed kNow. Headers come in an
 * anthropic-ratelimit-<dimension>-<field> form and an x-ratelimit-<field>-<dimension> form, and
 * both feed the same windows, which come back in dimension name order here. The tests cover which
 * values read as integers or reset times, how an unreadable value clears a field, how equality
 * includes the observation moment, and how tightestWindow ranks windows.
 */
#include <gtest/gtest.h>

#include "core/assistant/RateLimitSnapshot.h"

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

const Moment kNow = Moment(std::chrono::duration<double>(1782302400.0));  // 2026-06-24T12:00:00Z

// Finds a window by dimension, recording a failure and returning a default window when none
// matches.
RateLimitWindow windowOf(const RateLimitSnapshot& snapshot, const std::string& dimension) {
    for (const auto& window : snapshot.windows)
        if (window.dimension == dimension) return window;
    ADD_FAILURE() << "no window " << dimension;
    return {};
}

}  // namespace

TEST(RateLimitSnapshotTest, ReadsBothHeaderFormsInAnyCase) {
    // Names match in any case; content-type and x-ratelimit-requests, which has no field word,
    // yield nothing; requests gets its limit from one form and its remaining from the other.
    RateLimitSnapshot snapshot({{"Retry-After", "30"},
                                {"anthropic-ratelimit-requests-limit", "50"},
                                {"anthropic-ratelimit-input-tokens-remaining", "12000"},
                                {"anthropic-ratelimit-tokens-reset", "2026-06-24T12:00:30Z"},
                                {"X-RateLimit-Remaining-Requests", "+49"},
                                {"x-ratelimit-reset-output-tokens", "6.5"},
                                {"x-ratelimit-requests", "60"},
                                {"content-type", "application/json"}},
                               kNow);
    EXPECT_EQ(snapshot.retryAfter, 30.0);
    EXPECT_EQ(snapshot.observedAt, kNow);
    ASSERT_EQ(snapshot.windows.size(), 4u);
    EXPECT_EQ(snapshot.windows[0],
              (RateLimitWindow{"input-tokens", std::nullopt, 12000, std::nullopt}));
    EXPECT_EQ(snapshot.windows[1], (RateLimitWindow{"output-tokens", std::nullopt, std::nullopt,
                                                    kNow + std::chrono::duration<double>(6.5)}));
    EXPECT_EQ(snapshot.windows[2], (RateLimitWindow{"requests", 50, 49, std::nullopt}));
    EXPECT_EQ(snapshot.windows[3], (RateLimitWindow{"tokens", std::nullopt, std::nullopt,
                                                    kNow + std::chrono::duration<double>(30)}));
}

TEST(RateLimitSnapshotTest, ValueRules) {
    struct Case {
        const char* value;
        std::optional<std::int64_t> integer;  // as a limit
        std::optional<double> resetSeconds;   // as a reset, from now
    };
    // Limits take only an optional sign and digits, so spaces, empty text, exponent, hex and units
    // are refused and 20 digits overflow to no limit; resets read numbers more loosely, so 1e3 is
    // 1000, 0x10 is 16 and the 20 digits give 1e20.
    const Case cases[] = {
        {"42", 42, 42.0},
        {"-5", -5, -5.0},
        {"+7", 7, 7.0},
        {"0", 0, 0.0},
        {" 42", std::nullopt, std::nullopt},
        {"42 ", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, 1000.0},
        {"0x10", std::nullopt, 16.0},
        {"6m0s", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, 1e20},
        {"2026-06-24T12:01:00+01:00", std::nullopt, -3540.0},
        {"2026-06-24T07:01:00-05:00", std::nullopt, 60.0},
        {"2026-06-24T11:30:00-00:30", std::nullopt, 0.0},
        {"2026-06-23T23:59:59-12:00", std::nullopt, -1.0},
        {"2026-06-24T12:00:30.5Z", std::nullopt, std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt, std::nullopt},
    };
    // Offsets shift timestamps to UTC: 12:01 at +01:00 is 11:01 UTC, 3540 seconds before kNow's
    // 12:00, and 23:59:59 at -12:00 is 11:59:59 UTC the next day, one second before; fractional
    // seconds and HTTP dates are refused.
    for (const auto& c : cases) {
        RateLimitSnapshot snapshot(
            {{"x-ratelimit-limit-a", c.value}, {"x-ratelimit-reset-b", c.value}}, kNow);
        std::optional<std::int64_t> limit;
        std::optional<double> reset;
        for (const auto& window : snapshot.windows) {
            if (window.dimension == "a") limit = window.limit;
            if (window.dimension == "b" && window.resetsAt)
                reset = (*window.resetsAt - kNow).count();
        }
        EXPECT_EQ(limit, c.integer) << c.value;
        EXPECT_EQ(reset, c.resetSeconds) << c.value;
    }
}

TEST(RateLimitSnapshotTest, RetryAfterAndUnreadableValues) {
    // Retry-After accepts only seconds, not an HTTP date.
    EXPECT_FALSE(
        RateLimitSnapshot({{"retry-after", "Wed, 21 Oct 2026 07:28:00 GMT"}}, kNow).retryAfter);
    // With the header given twice, the later unreadable value clears the earlier 30.
    EXPECT_FALSE(
        RateLimitSnapshot({{"retry-after", "30"}, {"Retry-After", " 30"}}, kNow).retryAfter);
    // A dimension whose only value cannot be read gets no window, and a later unreadable
    // value removes what an earlier header set.
    auto snapshot =
        RateLimitSnapshot({{"x-ratelimit-limit-requests", "x"},
                           {"x-ratelimit-reset-tokens", "5"},
                           {"anthropic-ratelimit-tokens-reset", "2026-06-24T12:00:30.5Z"}},
                          kNow);
    EXPECT_TRUE(snapshot.windows.empty());
    // No headers give no windows and no retry-after.
    auto empty = RateLimitSnapshot(HTTPHeaderFields{}, kNow);
    EXPECT_TRUE(empty.windows.empty());
    EXPECT_FALSE(empty.retryAfter);
}

TEST(RateLimitSnapshotTest, EmptyDimensionsAndFirstMatchingRule) {
    // An empty dimension is kept as a window of its own, so the limit 5 and remaining 4 merge into
    // the window with an empty name.
    auto snapshot = RateLimitSnapshot({{"x-ratelimit-limit-", "5"},
                                       {"anthropic-ratelimit--remaining", "4"},
                                       {"x-ratelimit-limit-remaining", "9"}},
                                      kNow);
    ASSERT_EQ(snapshot.windows.size(), 2u);
    EXPECT_EQ(snapshot.windows[0], (RateLimitWindow{"", 5, 4, std::nullopt}));
    // "limit-" is tried before "-remaining": the dimension is "remaining".
    EXPECT_EQ(windowOf(snapshot, "remaining").limit, 9);
}

// observedAt takes part in equality, so snapshots one second apart differ.
TEST(RateLimitSnapshotTest, SnapshotsOfTheSameHeadersAtOtherMomentsDiffer) {
    HTTPHeaderFields headers{{"retry-after", "1"}};
    EXPECT_EQ(RateLimitSnapshot(headers, kNow), RateLimitSnapshot(headers, kNow));
    EXPECT_NE(RateLimitSnapshot(headers, kNow), RateLimitSnapshot(headers, kNow + 1s));
}

TEST(RateLimitSnapshotTest, TightestWindow) {
    auto window = [](const char* name, std::optional<std::int64_t> limit,
                     std::optional<std::int64_t> remaining) {
        return RateLimitWindow{name, limit, remaining, std::nullopt};
    };
    struct Case {
        std::vector<RateLimitWindow> windows;
        std::optional<std::string> tightest;
    };
    // In the second case each window lacks a count or has a limit of 0 or -1, so none can be
    // ranked.
    const Case cases[] = {
        {{}, std::nullopt},
        {{window("a", 0, 0), window("b", std::nullopt, 1), window("c", 10, std::nullopt),
          window("d", -1, -1)},
         std::nullopt},
        {{window("requests", 10, 1), window("tokens", 100, 10)}, "requests"},
        {{window("a", 100, 0), window("b", 100, -5)}, "a"},
        {{window("a", 10, 50), window("b", 10, 9)}, "b"},
        {{window("a", 10, 20), window("b", 10, 10)}, "a"},
    };
    // The smallest share of the limit remaining wins and ties go to the earlier window: 1 of 10
    // and 10 of 100 are both 10 percent, so requests wins; 20 of 10 ranks no lower than 10 of 10,
    // and -5 of 100 does not beat 0 of 100.
    for (const auto& c : cases) {
        // This constructor takes windows and a retry-after directly instead of headers.
        RateLimitSnapshot snapshot(c.windows, kNow, std::nullopt);
        auto tightest = snapshot.tightestWindow();
        EXPECT_EQ(tightest ? std::optional(tightest->dimension) : std::nullopt, c.tightest);
    }
}
