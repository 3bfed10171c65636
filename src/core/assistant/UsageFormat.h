#pragma once

#include <cstdint>
#include <string>

#include "core/assistant/RateLimitSnapshot.h"

namespace quorvel {

// "999", "1.5K", "2.50M"; always a full stop, whatever the locale.
std::string formatTokenCount(std::int64_t count);

// US dollars in the user's locale with two fraction digits; "<$0.01" for a positive amount
// below a cent.
std::string formatCost(double dollars);

// The time from now until date in one unit: "42s", "5m", "3h"; "0s" once it has passed.
std::string formatTimeUntil(Moment date, Moment now = momentNow());

}  // namespace quorvel
