#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/HTTPClient.h"

namespace quorvel {

// A point in time with fractional seconds. A reset given as a huge or non-finite number of
// seconds stays representable instead of overflowing an integer clock.
using Moment = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<double>>;

inline Moment momentNow() { return Moment(std::chrono::system_clock::now()); }

// One rate-limit dimension of the account as one reply reported it; identified by dimension.
struct RateLimitWindow {
    std::string dimension;
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> remaining;
    std::optional<Moment> resetsAt;

    const std::string& id() const { return dimension; }
    friend bool operator==(const RateLimitWindow&, const RateLimitWindow&) = default;
};

// What one reply's headers said about the account's rate limits.
struct RateLimitSnapshot {
    // Ascending by dimension, one per dimension.
    std::vector<RateLimitWindow> windows;
    Moment observedAt;
    // Seconds to wait before the next request.
    std::optional<double> retryAfter;

    RateLimitSnapshot() = default;
    RateLimitSnapshot(std::vector<RateLimitWindow> windows, Moment observedAt,
                      std::optional<double> retryAfter)
        : windows(std::move(windows)), observedAt(observedAt), retryAfter(retryAfter) {}
    // Reads the "retry-after" and rate-limit headers; never fails, unreadable values are
    // left out. observedAt and resets given in seconds are taken from the clock...
    explicit RateLimitSnapshot(const HTTPHeaderFields& fields);
    // ...or from now, for callers that need a fixed clock.
    RateLimitSnapshot(const HTTPHeaderFields& fields, Moment now);

    // The window closest to running out: the smallest remaining/limit among windows with a
    // positive limit and a remaining count; the earlier window wins a tie.
    std::optional<RateLimitWindow> tightestWindow() const;

    friend bool operator==(const RateLimitSnapshot&, const RateLimitSnapshot&) = default;
};

}  // namespace quorvel
