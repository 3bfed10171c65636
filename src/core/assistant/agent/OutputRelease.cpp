#include "core/assistant/agent/OutputRelease.h"

#include "core/assistant/OutputSecrets.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/util/RandomUUID.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

CheckedOutput::CheckedOutput(std::string_view content)
    : asIs_(Utf8Text::escapedInvalidBytes(content)) {
    const auto findings = OutputSecrets::find(content);
    if (findings.empty()) {
        redacted_ = asIs_;
        return;
    }
    kinds_ = SecretScan::kindsOf(findings);
    // The markers are text, so escaping after the replacement keeps what the check found.
    redacted_ = Utf8Text::escapedInvalidBytes(SecretScan::redacted(content, findings));
}

OutputRelease::OutputRelease(std::shared_ptr<ToolRun> run, std::string hostDescription,
                             CheckedOutput output, Continuation continuation)
    : id_(randomUUID()),
      run_(std::move(run)),
      hostDescription_(std::move(hostDescription)),
      output_(std::move(output)),
      continuation_(std::move(continuation)) {}

void OutputRelease::resolve(OutputReleaseChoice choice) {
    if (!continuation_) return;
    // Dropped before it runs, so an answer given from inside the continuation is ignored.
    auto continuation = std::move(continuation_);
    continuation_ = nullptr;
    continuation(choice);
}

}  // namespace quorvel
