#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "base/Translation.h"
#include "core/hosttools/HostInfo.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

class TerminalSession;

// Where the host-status script runs: on this computer when remote is absent, else over ssh.
// A plain value with no state between runs; usable from any thread, also concurrently.
struct HostInfoRunner {
    struct Remote {
        std::string destination;
        std::int64_t port = 22;
        std::vector<std::string> extraSSHArguments;
        bool operator==(const Remote&) const = default;
    };

    struct CommandLine {
        std::string path;
        std::vector<std::string> arguments;
        bool operator==(const CommandLine&) const = default;
    };

    // The failure of a run that exited normally but stopped before the end of its output
    // and said nothing on standard error.
    static constexpr const char* kIncompleteOutput = N_("The host status output was incomplete.");

    std::optional<Remote> remote;
    // A host that stops answering ends the run with a message rather than a wait without end;
    // the update check of a full run takes a few seconds on a slow host.
    std::chrono::milliseconds timeLimit = std::chrono::seconds(30);
    // This computer always answers, if slowly while it is busy: its limit only ends a hung
    // update check.
    static constexpr std::chrono::seconds kLocalTimeLimit{180};
    // The status is a few kilobytes; a host that writes without end is cut off.
    static constexpr std::size_t kOutputLimit = 1024 * 1024;

    // The session's machine, reached over the session's own connection.
    static HostInfoRunner of(const TerminalSession& session);

    // The status script, sent unchanged to /bin/sh here or Base64-encoded to the host.
    static const std::string& script();
    // The program and arguments of one run; quick leaves out the update check.
    CommandLine commandLine(bool quick) const;

    // Blocking form for worker threads. Throws ListingError when the run ends with a
    // non-zero status, its output stops before the end marker or its time limit is reached;
    // the process runner's launch and cancellation errors pass through. A stopped run leaves
    // nothing running on the host.
    HostInfo run(bool quick, const CancellationToken& token) const;
    // The snapshot of a finished run, or the ListingError that reports it.
    static HostInfo interpret(const ProcessRunner::Result& result);
};

}  // namespace quorvel
