#pragma once

#include <chrono>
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
// ends as a whole: whatever the command left running, in the background too, is ended with
// it, on this computer and on the host.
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
    static constexpr Duration kEndLeftoversTimeout = std::chrono::seconds(20);

    // The program, arguments and standard input (absent: the null device) that run a script.
    struct Invocation {
        std::string path;
        std::vector<std::string> arguments;
        std::optional<std::string> standardInput;
    };

    virtual ~HostToolRunner() = default;

    virtual std::string displayName() const = 0;
    virtual std::unique_ptr<HostToolRunner> clone() const = 0;

    CommandOutcome run(const std::string& command, const std::optional<std::string>& directory,
                       Duration timeout, const CancellationToken& token) const;
    // The command's raw result, absent when the time limit was reached. The run is ended once
    // its outputs pass outputLimit bytes (see ProcessRunner::Result::outputCut).
    std::optional<ProcessRunner::Result> runCapped(const std::string& command, Duration timeout,
                                                   std::size_t outputLimit,
                                                   const CancellationToken& token) const;
    // On success the output holds the first maxBytes bytes of the file.
    CommandOutcome readFile(const std::string& path, std::int64_t maxBytes,
                            const std::optional<std::string>& directory,
                            const CancellationToken& token) const;
    // On success the status is 0 and the output is the "wrote N bytes to PATH" line.
    CommandOutcome writeFile(const std::string& contents, const std::string& path,
                             const std::optional<std::string>& directory,
                             const CancellationToken& token) const;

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
    // What starts a composed script on the target, and what ends whatever of it is left once
    // the start was stopped (by the caller or the time limit). Ending the local program is
    // not always enough: a command on a host outlives the ssh client that started it.
    struct ScriptRun {
        Invocation start;
        std::optional<Invocation> endLeftovers;
    };
    virtual ScriptRun scriptRun(const std::string& script) const {
        return {scriptInvocation(script), std::nullopt};
    }
    // The program that runs the composed script on the target.
    virtual Invocation scriptInvocation(const std::string& script) const = 0;

  private:
    static void endLeftovers(const ScriptRun& run);
    // Runs the composed script on the target; absent when the time limit was reached.
    std::optional<ProcessRunner::Result> execute(const std::string& script, Duration timeout,
                                                 const CancellationToken& token,
                                                 std::size_t outputLimit = 0) const;
    CommandOutcome runScript(const std::string& script, Duration timeout,
                             const CancellationToken& token, bool outputCutByLimit) const;
    Task deliver(
        std::function<CommandOutcome(const HostToolRunner&, const CancellationToken&)> work,
        OnOutcome onDone, OnError onError) const;
};

}  // namespace quorvel
