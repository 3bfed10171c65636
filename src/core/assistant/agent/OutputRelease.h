#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/assistant/SecretScan.h"

namespace quorvel {

class ToolRun;

// What the AI service gets of a tool result for each answer about its secrets: all of it, or
// each secret replaced by a marker that names it. The check reads the bytes as the command
// gave them (binary key material included); both texts are then what JSON carries, each byte
// that is not UTF-8 escaped as \xNN, so that no output can make a request that cannot be sent.
class CheckedOutput {
  public:
    explicit CheckedOutput(std::string_view content);

    bool holdsSecrets() const { return !kinds_.empty(); }
    // The kinds found, each once, in the order they first appear.
    const std::vector<SecretScan::Kind>& kinds() const { return kinds_; }
    const std::string& asIs() const { return asIs_; }
    const std::string& redacted() const { return redacted_; }

  private:
    std::vector<SecretScan::Kind> kinds_;
    std::string asIs_;
    std::string redacted_;
};

// What the AI service gets of a tool result that holds secret material: all of it, the text
// with each secret replaced by a marker that names it, or nothing of it.
enum class OutputReleaseChoice { sendAsIs, sendRedacted, sendNothing };

// A tool result that waits for the user because it holds secret material. It is answered at
// most once: the first resolve wins and later ones (a sheet button after a stop) do nothing.
// Main thread only.
class OutputRelease {
  public:
    using Continuation = std::function<void(OutputReleaseChoice)>;

    OutputRelease(std::shared_ptr<ToolRun> run, std::string hostDescription, CheckedOutput output,
                  Continuation continuation);
    OutputRelease(const OutputRelease&) = delete;
    OutputRelease& operator=(const OutputRelease&) = delete;

    const std::string& id() const { return id_; }
    const std::shared_ptr<ToolRun>& run() const { return run_; }
    const std::string& hostDescription() const { return hostDescription_; }
    const std::vector<SecretScan::Kind>& kinds() const { return output_.kinds(); }
    // The tool result as it goes to the service for each choice: the sheet shows the redacted
    // one, and it is the very text Send Redacted sends.
    const std::string& text() const { return output_.asIs(); }
    const std::string& redactedText() const { return output_.redacted(); }
    bool isAnswered() const { return !continuation_; }

    void resolve(OutputReleaseChoice choice);

  private:
    std::string id_;
    std::shared_ptr<ToolRun> run_;
    std::string hostDescription_;
    CheckedOutput output_;
    Continuation continuation_;
};

}  // namespace quorvel
