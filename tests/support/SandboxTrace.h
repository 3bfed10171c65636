#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::test {

// Runs a shell script the way the agent runs a command (/bin/sh -c), inside a bubblewrap
// sandbox under strace, and hands back the calls that the script's own processes attempted,
// failed ones included: the sandbox's root is read-only, so a write shows only as an attempt.
//
// The sandbox: the root read-only, a fresh /dev and /proc, a private /tmp, no network, its own
// process namespace (so that a script that runs too long ends with everything it started), no
// input, and the fixture folder read-only at kFixtureMount as the working directory. strace
// runs outside it and writes its log to the scratch folder, which the script cannot see.
class SandboxTrace {
  public:
    static constexpr std::string_view kFixtureMount = "/tmp/qv-fixture";

    struct Run {
        std::vector<std::string> calls;  // strace lines of the script's processes
        bool timedOut = false;
        std::string error;  // the sandbox or strace failed; the calls are then unknown
    };

    // Why a sandbox cannot be started on this machine (no user namespaces, say); none when
    // it can.
    static std::optional<std::string> unavailable();

    SandboxTrace(std::filesystem::path fixture, std::filesystem::path scratch);

    // Callable from several threads at once. A script still running after `limit` is ended
    // with everything it started; what it did until then is returned.
    Run run(const std::string& script, std::chrono::milliseconds limit) const;

  private:
    std::filesystem::path fixture_;
    std::filesystem::path scratch_;
    mutable std::atomic<int> runs_{0};
};

// The lines of a `strace -f` log that belong to the script: from the sandbox's shell on (its
// own start left out), without those of the sandbox's processes.
std::vector<std::string> scriptCalls(std::string_view straceLog);

}  // namespace quorvel::test
