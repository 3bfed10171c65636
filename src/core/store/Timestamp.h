#pragma once

#include <chrono>

namespace quorvel {

// Dates of stored objects. Microseconds, so a value reads back from the store unchanged.
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

inline Timestamp currentTimestamp() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now());
}

}  // namespace quorvel
