#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::test {

// Runs shell scripts the way the agent runs a command (/bin/sh -c), inside a bubblewrap
// sandbox under strace, and hands back the calls that each script's own processes attempted,
// failed ones included: the sandbox's root is read-only, so a write shows only as an attempt.
//
// The sandbox: the root read-only, a fresh /dev and /proc, a private /tmp, no network, its own
// process namespace, no input, and the fixture folder read-only at kFixtureMount as the working
// directory. strace runs outside it and writes its log to the scratch folder, which the
// scripts cannot see. A batch of scripts shares one sandbox, one after another: starting a
// sandbox costs more than most scripts.
class SandboxTrace {
  public:
    static constexpr std::string_view kFixtureMount = "/tmp/qv-fixture";

    struct Run {
        std::vector<std::string> calls;  // strace lines of the script's processes
        bool timedOut = false;
    };
    struct Batch {
        std::vector<Run> runs;  // one for each script, in order
        std::string error;      // the sandbox or strace failed; the calls are then unknown
    };

    // Why bwrap cannot start a sandbox on this machine (no user namespaces, say); none when
    // it can, or when it is not installed at all.
    static std::optional<std::string> unavailable();

    SandboxTrace(std::filesystem::path fixture, std::filesystem::path scratch);

    // Callable from several threads at once. A script still running after `limit` is ended
    // with everything it started; what it did until then is returned.
    Batch run(const std::vector<std::string>& scripts, std::chrono::seconds limit) const;

  private:
    std::filesystem::path fixture_;
    std::filesystem::path scratch_;
    mutable std::atomic<int> runs_{0};
};

// The driver that runs a batch: before each script, a marker program that names its number;
// each script under timeout, its status written to descriptor 3.
std::string batchDriver(const std::vector<std::string>& scripts, std::chrono::seconds limit);

// The lines of the `strace -f` log of a batch that belong to each script: from the script's
// shell on (its own start left out), without those of the sandbox, the driver, the markers
// and timeout.
std::vector<std::vector<std::string>> scriptCalls(std::string_view straceLog, size_t scripts);

}  // namespace quorvel::test
