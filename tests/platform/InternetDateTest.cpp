/*
 * Checks internetdate parsing and formatting against a fixed noon, `kNoon`. One table shows which
 * text forms parse and which are refused. A second shows where the clock's range ends. The last
 * test shows that fractional seconds are read only with `Fraction::accepted`, and that `format`
 * writes them back so that a parse returns the same instant.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "platform/InternetDate.h"

namespace quorvel {
namespace {

using namespace std::chrono;
using internetdate::Fraction;

// 2026-06-24T12:00:00Z
const internetdate::Date kNoon = sys_days{year{2026} / 6 / 24} + 12h;

TEST(InternetDate, ReadsEveryOffsetAndOnlyTheInternetForm) {
    struct Case {
        const char* text;
        std::optional<seconds> fromNoon;  // none: not a date
    };
    // Each offset is subtracted to reach UTC: 07:01:00-05:00 is 12:01:00Z, 60s after noon;
    // 23:59:59-12:00 on the 23rd is 11:59:59Z on the 24th, so -1s.
    const Case cases[] = {
        {"2026-06-24T12:00:30Z", 30s},
        {"2026-06-24t12:00:30z", 30s},
        {"2026-06-24T14:00:00+02:00", 0s},
        {"2026-06-24T07:01:00-05:00", 60s},
        {"2026-06-24T11:30:00-00:30", 0s},
        {"2026-06-23T23:59:59-12:00", -1s},
        {"2026-06-25T01:45:00+13:45", 0s},
        {"2026-06-24T12:00:30.5Z", std::nullopt},
        {"2026-06-24T12:00Z", std::nullopt},
        {"2026-06-24T12:00:00+0200", std::nullopt},
        {"2026-06-24T12:00:00", std::nullopt},
        {"2026-W26-3T12:00:00Z", std::nullopt},
        {"2026-02-30T12:00:00Z", std::nullopt},
        {"2026-06-24T12:00:00Z ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto date = internetdate::parse(c.text);
        if (c.fromNoon)
            EXPECT_EQ(date, kNoon + *c.fromNoon) << c.text;
        else
            EXPECT_EQ(date, std::nullopt) << c.text;
    }
}

// The clock holds nanoseconds since 1970 in 64 bits; a date it cannot hold is no date.
TEST(InternetDate, DatesOutsideTheClocksRangeAreRefused) {
    struct Case {
        const char* text;
        bool held;
    };
    // The paired cases sit one second apart across each end of the range: 00:12:43 on 1677-09-21
    // falls before the earliest instant, 00:12:44 after it.
    const Case cases[] = {
        {"1013-12-15T17:11:54.12+02:00", false}, {"0000-01-01T00:00:00Z", false},
        {"1677-09-21T00:12:43Z", false},         {"1677-09-21T00:12:44Z", true},
        {"2262-04-11T23:47:16.854775Z", true},   {"2262-04-11T23:47:17Z", false},
        {"9999-12-31T23:59:59Z", false},
    };
    for (const auto& c : cases) {
        const auto date = internetdate::parse(c.text, Fraction::accepted);
        EXPECT_EQ(date.has_value(), c.held) << c.text;
        if (date) {
            // Every date that is held must survive format then parse unchanged, even at the
            // range's edges.
            EXPECT_EQ(internetdate::parse(internetdate::format(*date), Fraction::accepted), date);
        }
    }
}

TEST(InternetDate, FractionsAreReadOnlyWhereAskedForAndWrittenBackExactly) {
    const auto exact = kNoon + 30s + 250ms + 17us;
    const auto text = internetdate::format(exact);
    // 250ms plus 17us gives six fraction digits, 250017.
    EXPECT_EQ(text, "2026-06-24T12:00:30.250017Z");
    EXPECT_EQ(internetdate::parse(text, Fraction::accepted), exact);
    EXPECT_EQ(internetdate::parse(text), std::nullopt);
    EXPECT_EQ(internetdate::format(kNoon), "2026-06-24T12:00:00Z");
    // 07:00:00.5 at -05:00 is 12:00:00.5Z, which is noon plus 500ms.
    EXPECT_EQ(internetdate::parse("2026-06-24T07:00:00.5-05:00", Fraction::accepted),
              kNoon + 500ms);
}

}  // namespace
}  // namespace quorvel
