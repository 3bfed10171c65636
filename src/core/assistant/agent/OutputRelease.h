#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/assistant/SecretScan.h"

namespace quorvel {

class ToolRun;

// What the AI service gets of a tool result that holds secret material: all of it, the text
// with each secret replaced by a marker that names it, or nothing of it.
enum class OutputReleaseChoice { sendAsIs, sendRedacted, sendNothing };

// A tool result that waits for the user because it holds secret material. It is answered at
// most once: the first resolve wins and later ones (a sheet button after a stop) do nothing.
// Main thread only.
class OutputRelease {
  public:
    using Continuation = std::function<void(OutputReleaseChoice)>;

    // text is the tool result as it would go to the service, findings what it holds.
    OutputRelease(std::shared_ptr<ToolRun> run, std::string hostDescription, std::string text,
                  std::vector<SecretScan::Finding> findings, Continuation continuation);
    OutputRelease(const OutputRelease&) = delete;
    OutputRelease& operator=(const OutputRelease&) = delete;

    const std::string& id() const { return id_; }
    const std::shared_ptr<ToolRun>& run() const { return run_; }
    const std::string& hostDescription() const { return hostDescription_; }
    const std::vector<SecretScan::Finding>& findings() const { return findings_; }
    // The kinds found, each once, in the order they first appear.
    std::vector<SecretScan::Kind> kinds() const { return SecretScan::kindsOf(findings_); }
    // The tool result as it goes to the service for each choice.
    const std::string& text() const { return text_; }
    const std::string& redactedText() const { return redacted_; }
    bool isAnswered() const { return !continuation_; }

    void resolve(OutputReleaseChoice choice);

  private:
    std::string id_;
    std::shared_ptr<ToolRun> run_;
    std::string hostDescription_;
    std::string text_;
    std::vector<SecretScan::Finding> findings_;
    std::string redacted_;
    Continuation continuation_;
};

}  // namespace quorvel
