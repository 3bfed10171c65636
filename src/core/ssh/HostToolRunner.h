#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "core/ssh/CommandOutcome.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

// Runs one shell command on one target (this computer or a host) in an optional working
// directory under a time limit. Runners are immutable values usable from any thread. A run
// ends as a whole: whatever the command started and left running, in the background or
// detached from it, is ended with it, on this computer and on the host, however the run ends
// (its own end, a stop, the time limit).
//
// The blocking forms are for worker threads: they throw CancelledError when the token is
// cancelled before the command has finished, and std::system_error when the program cannot
// be started. A non-zero status and a time-out are outcomes, not failures. The Async forms
// run on a worker thread and deliver on the main thread.
class HostToolRunner {
  public:
    using Duration = std::chrono::milliseconds;
    using OnOutcome = std::function<void(CommandOutcome)>;
    using OnError = std::function<void(std::exception_ptr)>;
    static constexpr Duration kFileTimeout = std::chrono::seconds(60);

    // The program, arguments and standard input (absent: the null device) that run a script,
    // and how the run ends what is left of it.
    struct Invocation {
        std::string path;
        std::vector<std::string> arguments;
        std::optional<std::string> standardInput;
        ProcessRunner::Group group = ProcessRunner::Group::ended;
        ProcessRunner::InputEnd inputEnd = ProcessRunner::InputEnd::afterWriting;
        std::optional<CommandSandbox::Setup> sandbox = std::nullopt;
    };

    // A look-up that runs on the target just before the command, in the command's folder and
    // within the same run: what it prints is judged there and then, and the command starts
    // only once the judge vouches for it. One round trip to a host, not two.
    struct Gate {
        // POSIX sh; its standard input is the null device and its errors are dropped.
        std::string lookUp;
        // Called on the worker thread with everything the look-up printed.
        std::function<bool(std::string_view report)> vouches;
        // POSIX sh run as the look-up is, after the command and within the same run; what it
        // prints is judged beside the look-up's report: whether what was judged before the
        // command is still as it was. Empty: nothing is looked at after the command.
        std::string recheck = {};
        std::function<bool(std::string_view report, std::string_view recheck)> stillVouches = {};
        // How long the look-up may take, and how much it may print; past either the command
        // does not start.
        Duration lookUpLimit = Duration::max();
        std::size_t mostReportBytes = SIZE_MAX;
    };

    virtual ~HostToolRunner() = default;

    virtual std::string displayName() const = 0;
    virtual std::unique_ptr<HostToolRunner> clone() const = 0;
    // The runner for a command that runs without the user's approval: on this computer it runs
    // inside the sandbox, where one can be started; elsewhere as any other.
    virtual std::unique_ptr<HostToolRunner> unasked(const CommandSandbox::Setup& sandbox) const {
        (void)sandbox;
        return clone();
    }
    // Whether its commands run inside the sandbox.
    virtual bool sandboxed() const { return false; }

    CommandOutcome run(const std::string& command, const std::optional<std::string>& directory,
                       Duration timeout, const CancellationToken& token) const;
    // The command's raw result, absent when the time limit was reached. The run is ended once
    // its outputs pass outputLimit bytes (see ProcessRunner::Result::outputCut).
    std::optional<ProcessRunner::Result> runCapped(const std::string& command, Duration timeout,
                                                   std::size_t outputLimit,
                                                   const CancellationToken& token) const;
    // The same with standard output handed to readOutput as it arrives (see
    // ProcessRunner::OutputReader); outputLimit then bounds standard error.
    std::optional<ProcessRunner::Result> runReading(const std::string& command, Duration timeout,
                                                    const ProcessRunner::OutputReader& readOutput,
                                                    std::size_t outputLimit,
                                                    const CancellationToken& token) const;
    // On success the output holds the first maxBytes bytes of the file. Both file forms end
    // at kFileTimeout unless the caller gives another time limit.
    CommandOutcome readFile(const std::string& path, std::int64_t maxBytes,
                            const std::optional<std::string>& directory,
                            const CancellationToken& token, Duration timeout = kFileTimeout) const;
    // On success the status is 0 and the output is the "wrote N bytes to PATH" line.
    CommandOutcome writeFile(const std::string& contents, const std::string& path,
                             const std::optional<std::string>& directory,
                             const CancellationToken& token, Duration timeout = kFileTimeout) const;

    // The command's outcome behind the gate; none when the judge did not vouch for it, or the
    // look-up did not finish in its time, and the command therefore did not start; none as
    // well when the check after the command no longer vouches for it. What the look-up and
    // that check printed is never part of the outcome. outputCutByLimit as for readFile.
    std::optional<CommandOutcome> runBehindGate(const std::string& command, const Gate& gate,
                                                const std::optional<std::string>& directory,
                                                Duration timeout, const CancellationToken& token,
                                                bool outputCutByLimit = false) const;

    Task runAsync(std::string command, std::optional<std::string> directory, Duration timeout,
                  OnOutcome onDone, OnError onError) const;

    // "cd -- DIR || exit 1" and a line break before the command when a non-empty directory
    // is given, so the command never runs elsewhere.
    static std::string commandInDirectory(const std::string& command,
                                          const std::optional<std::string>& directory);
    static std::string readCommand(const std::string& path, std::int64_t maxBytes);
    static std::string writeCommand(const std::string& contents, const std::string& path);

    // Runs operation under a time limit on a clock that keeps counting while the machine is
    // suspended. Absent when the limit came first, in which case the operation's child was
    // terminated and has ended. Throws
    // CancelledError when token is cancelled first (again after the child has ended), and
    // passes on the operation's own failure.
    static std::optional<ProcessRunner::Result> withTimeout(
        Duration timeout, const CancellationToken& token,
        const std::function<ProcessRunner::Result(const CancellationToken&)>& operation);

    // Scripts are handed over on standard input instead of as an argument once the argument
    // would pass this size; Linux refuses single arguments of 128 KiB and more.
    static constexpr std::size_t kMaxArgumentBytes = 64 * 1024;

  protected:
    // The program that runs the composed script on the target.
    virtual Invocation scriptInvocation(const std::string& script) const = 0;
    // The program that runs gateText, then the script, as one run, with standard input held
    // open for the gate's answer. By default one sh block through scriptInvocation, read
    // whole before any of it runs, so that the answer reaches the gate even where the block
    // itself comes on standard input; a target whose script invocation uses standard input
    // otherwise (ssh) has its own.
    virtual Invocation gatedInvocation(const std::string& gate, const std::string& script) const;
    // POSIX sh for the top level of the run: the look-up in a subshell, the end mark after
    // its report, then one line read from standard input, which must be goWord for the run
    // to go on; anything else, or the end of the input, ends the run.
    static std::string gateText(const std::string& lookUp, const std::string& endMark,
                                const std::string& goWord);

  private:
    // Runs the composed script on the target; absent when the time limit was reached.
    std::optional<ProcessRunner::Result> execute(
        const std::string& script, Duration timeout, const CancellationToken& token,
        std::size_t outputLimit = 0, const ProcessRunner::OutputReader& readOutput = {}) const;
    CommandOutcome runScript(const std::string& script, Duration timeout,
                             const CancellationToken& token, bool outputCutByLimit) const;
    Task deliver(
        std::function<CommandOutcome(const HostToolRunner&, const CancellationToken&)> work,
        OnOutcome onDone, OnError onError) const;
};

}  // namespace quorvel
