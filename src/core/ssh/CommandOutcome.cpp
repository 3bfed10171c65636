/*
 * Turns a process runner's raw result into a CommandOutcome. Both streams are decoded lossily to
 * UTF-8 and only standard error is trimmed. A stream's original bytes are kept only when they are
 * not valid UTF-8.
 */
#include "core/ssh/CommandOutcome.h"

#include "base/TrimmedText.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

CommandOutcome CommandOutcome::timeOut() { return {-1, {}, {}, true}; }

CommandOutcome CommandOutcome::from(const ProcessRunner::Result& result, bool outputCutByLimit) {
    CommandOutcome outcome{result.status,
                           Utf8Text::decodedLossily(result.standardOutput, outputCutByLimit),
                           std::string(trimmedText(Utf8Text::decodedLossily(result.standardError),
                                                   Utf8Text::isWhiteSpace)),
                           false};
    // Validity is checked on the raw bytes, so output cut mid-character by a byte limit also keeps
    // its bytes.
    if (!Utf8Text::isValid(result.standardOutput))
        outcome.standardOutputBytes = result.standardOutput;
    if (!Utf8Text::isValid(result.standardError)) outcome.standardErrorBytes = result.standardError;
    return outcome;
}

}  // namespace quorvel
