#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/ProcessRunner.h"

namespace quorvel {

// What a command runner hands back for one command.
struct CommandOutcome {
    // Not an aggregate, so that the raw bytes below need no place in every braced outcome.
    CommandOutcome(std::int32_t exitStatus = 0, std::string output = {}, std::string error = {},
                   bool reachedTimeLimit = false)
        : status(exitStatus),
          standardOutput(std::move(output)),
          standardError(std::move(error)),
          timedOut(reachedTimeLimit) {}

    // The child's termination status, or -1 when the time limit was reached.
    std::int32_t status = 0;
    // Standard output as UTF-8, not trimmed; bytes that are not valid UTF-8 become U+FFFD.
    std::string standardOutput;
    // Standard error as UTF-8, trimmed of white space and line breaks at both ends.
    std::string standardError;
    bool timedOut = false;
    // Each stream's bytes as the program wrote them, kept only where they are not valid UTF-8:
    // for a reader that must see every byte, as the agent's check for secrets does.
    std::optional<std::string> standardOutputBytes;
    std::optional<std::string> standardErrorBytes;

    bool operator==(const CommandOutcome&) const = default;

    // A run that reached its time limit: whatever it wrote is dropped.
    static CommandOutcome timeOut();
    // outputCutByLimit: the output was cut at a byte count, so a character broken at its
    // end is dropped rather than replaced.
    static CommandOutcome from(const ProcessRunner::Result& result, bool outputCutByLimit = false);
};

}  // namespace quorvel
