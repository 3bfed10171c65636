#pragma once

#include <cstdint>
#include <string>

#include "platform/ProcessRunner.h"

namespace quorvel {

// What a command runner hands back for one command.
struct CommandOutcome {
    // The child's termination status, or -1 when the time limit was reached.
    std::int32_t status = 0;
    // Standard output as UTF-8, not trimmed; bytes that are not valid UTF-8 become U+FFFD.
    std::string standardOutput;
    // Standard error as UTF-8, trimmed of white space and line breaks at both ends.
    std::string standardError;
    bool timedOut = false;

    bool operator==(const CommandOutcome&) const = default;

    // A run that reached its time limit: whatever it wrote is dropped.
    static CommandOutcome timeOut();
    // outputCutByLimit: the output was cut at a byte count, so a character broken at its
    // end is dropped rather than replaced.
    static CommandOutcome from(const ProcessRunner::Result& result, bool outputCutByLimit = false);
};

}  // namespace quorvel
