#include "core/ssh/CommandOutcome.h"

#include "core/util/Utf8Text.h"

namespace quorvel {

CommandOutcome CommandOutcome::timeOut() { return {-1, {}, {}, true}; }

CommandOutcome CommandOutcome::from(const ProcessRunner::Result& result, bool outputCutByLimit) {
    return {result.status, Utf8Text::decodedLossily(result.standardOutput, outputCutByLimit),
            Utf8Text::trimmed(Utf8Text::decodedLossily(result.standardError)), false};
}

}  // namespace quorvel
