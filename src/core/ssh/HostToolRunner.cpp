/*
 * Composes the POSIX sh text for each kind of run (a command in a folder, a file read, a file
 * write, a gated command with an optional check after it) and hands it, through the target's
 * invocation, to ProcessRunner under withTimeout. withTimeout races the operation against a timer
 * thread and the caller's token, and whichever first claims the shared Race decides the result:
 * returned, absent, or CancelledError. runBehindGate puts a look-up ahead of the command that
 * prints a report between marks made from one random tag. GateAnswer reads that report from the
 * output as it arrives, asks the judge, and replies go or stop. LookUpLimit and a byte cap can end
 * the run before any reply. The async form clones the runner and runs the blocking form in the
 * background.
 */
#include "core/ssh/HostToolRunner.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "core/ssh/ShellQuoting.h"
#include "core/util/Base64.h"
#include "core/util/RandomUUID.h"
#include "platform/ContinuousSleep.h"

namespace quorvel {

namespace {

// Who finished first among the command, the time limit and the caller's cancellation.
struct Race {
    enum class Winner { none, operation, timeLimit, caller };
    std::mutex lock;
    Winner winner = Winner::none;

    // Records w unless someone won already; true when w is the winner now.
    bool claim(Winner w) {
        std::lock_guard guard(lock);
        // The first claim wins. A later claim leaves the earlier winner in place, for example the
        // operation finishing after the timer has already cancelled it.
        if (winner != Winner::none) return false;
        winner = w;
        return true;
    }
};

}  // namespace

std::optional<ProcessRunner::Result> HostToolRunner::withTimeout(
    Duration timeout, const CancellationToken& token,
    const std::function<ProcessRunner::Result(const CancellationToken&)>& operation) {
    // The cancel callback and the timer thread each hold copies of these shared pointers. inner is
    // the token the operation sees, and only the winning timer or caller cancels it.
    auto race = std::make_shared<Race>();
    auto sleep = std::make_shared<ContinuousSleep>();
    CancellationToken inner;
    auto callerId = token.onCancel([race, inner, sleep] {
        if (race->claim(Race::Winner::caller)) inner.cancel();
        sleep->wake();
    });
    std::thread timer([race, inner, sleep, timeout] {
        if (sleep->sleepFor(timeout) && race->claim(Race::Winner::timeLimit)) inner.cancel();
    });

    std::optional<ProcessRunner::Result> result;
    std::exception_ptr failure;
    try {
        result = operation(inner);
    } catch (...) {
        failure = std::current_exception();
    }
    // The claim comes before the wake, so a timer firing at the same moment finds the race
    // decided. Example: with a 100 ms limit and a 150 ms operation, the timer wins at 100 ms and
    // cancels inner. The operation's failure is then dropped and the result is absent.
    race->claim(Race::Winner::operation);
    sleep->wake();
    timer.join();
    // The callback is removed only after the join. A cancel that arrives after the operation has
    // claimed only wakes a sleep that is already over.
    token.removeOnCancel(callerId);

    // After the claim above the winner is never none, so default means the operation won: its
    // exception is rethrown, otherwise its result is returned.
    switch (race->winner) {
        case Race::Winner::timeLimit:
            return std::nullopt;
        case Race::Winner::caller:
            throw CancelledError();
        default:
            if (failure) std::rethrow_exception(failure);
            return result;
    }
}

std::string HostToolRunner::commandInDirectory(const std::string& command,
                                               const std::optional<std::string>& directory) {
    // `--` keeps a folder name that starts with a dash from being read as an option to cd.
    if (!directory || directory->empty()) return command;
    return "cd -- " + ShellQuoting::quoted(*directory) + " || exit 1\n" + command;
}

std::string HostToolRunner::readCommand(const std::string& path, std::int64_t maxBytes) {
    return "head -c " + std::to_string(maxBytes) + " -- " + ShellQuoting::quoted(path);
}

std::string HostToolRunner::writeCommand(const std::string& contents, const std::string& path) {
    const std::string p = ShellQuoting::quoted(path);
    // The contents travel as base64, so any bytes, NUL and line breaks included, pass through
    // printf and the shell text unchanged until base64 -d restores them.
    const std::string b = ShellQuoting::quoted(Base64::encoded(contents));
    // Each step runs only if the one before succeeded. The success line reports the size wc counts
    // in the written file, with its spaces removed by tr; for example, 3 for contents "hi\n".
    return "mkdir -p -- \"$(dirname -- " + p + ")\" && printf '%s' " + b + " | base64 -d > " + p +
           " && printf 'wrote %s bytes to %s\\n' \"$(wc -c < " + p + " | tr -d ' ')\" " + p;
}

std::optional<ProcessRunner::Result> HostToolRunner::execute(
    const std::string& script, Duration timeout, const CancellationToken& token,
    std::size_t outputLimit, const ProcessRunner::OutputReader& readOutput) const {
    // An already cancelled token ends the call here, before any program starts.
    if (token.isCancelled()) throw CancelledError();
    const auto call = scriptInvocation(script);
    // call is captured by reference, which holds because withTimeout runs the operation on this
    // thread before returning.
    return withTimeout(timeout, token, [&](const CancellationToken& inner) {
        return ProcessRunner::run(call.path, call.arguments, inner, call.standardInput, call.group,
                                  outputLimit, call.inputEnd, {}, readOutput, call.sandbox);
    });
}

std::optional<ProcessRunner::Result> HostToolRunner::runCapped(
    const std::string& command, Duration timeout, std::size_t outputLimit,
    const CancellationToken& token) const {
    return execute(command, timeout, token, outputLimit);
}

std::optional<ProcessRunner::Result> HostToolRunner::runReading(
    const std::string& command, Duration timeout, const ProcessRunner::OutputReader& readOutput,
    std::size_t outputLimit, const CancellationToken& token) const {
    return execute(command, timeout, token, outputLimit, readOutput);
}

CommandOutcome HostToolRunner::runScript(const std::string& script, Duration timeout,
                                         const CancellationToken& token,
                                         bool outputCutByLimit) const {
    auto result = execute(script, timeout, token);
    if (!result) return CommandOutcome::timeOut();
    return CommandOutcome::from(*result, outputCutByLimit);
}

CommandOutcome HostToolRunner::run(const std::string& command,
                                   const std::optional<std::string>& directory, Duration timeout,
                                   const CancellationToken& token) const {
    return runScript(commandInDirectory(command, directory), timeout, token, false);
}

CommandOutcome HostToolRunner::readFile(const std::string& path, std::int64_t maxBytes,
                                        const std::optional<std::string>& directory,
                                        const CancellationToken& token, Duration timeout) const {
    // readFile passes true as outputCutByLimit where run passes false; the flag reaches
    // CommandOutcome::from unchanged.
    return runScript(commandInDirectory(readCommand(path, maxBytes), directory), timeout, token,
                     true);
}

CommandOutcome HostToolRunner::writeFile(const std::string& contents, const std::string& path,
                                         const std::optional<std::string>& directory,
                                         const CancellationToken& token, Duration timeout) const {
    // Going through run, a relative path is resolved after the cd into directory.
    return run(writeCommand(contents, path), directory, timeout, token);
}

std::string HostToolRunner::gateText(const std::string& lookUp, const std::string& endMark,
                                     const std::string& goWord) {
    // The subshell keeps an exit inside the look-up (such as the exit 0 after a failed cd) from
    // skipping the end mark. The leading line break puts the mark on a line of its own even when
    // the report lacks a final one, as GateAnswer's search requires.
    return "(\n" + lookUp + "\n) </dev/null 2>/dev/null\nprintf '\\n%s\\n' " + endMark +
           "\nIFS= read -r quorvel_word || quorvel_word=\n[ \"$quorvel_word\" = " + goWord +
           " ] || exit 125\nunset quorvel_word\n";
}

namespace {

// Where the look-up's report begins and ends in the run's output, and where the check after the
// command begins: marks no file can hold, since they are made for the run.
struct GateMarks {
    std::string begin;
    std::string end;
    std::string after;
};

// Reads the gate's report out of the output as it comes, and answers once it has all of it.
class GateAnswer {
  public:
    static constexpr std::string_view kGo = "go";

    GateAnswer(const HostToolRunner::Gate& gate, const GateMarks& marks)
        : gate_(gate), beginLine_(marks.begin + "\n"), endLine_("\n" + marks.end + "\n") {}

    std::optional<std::string> operator()(std::string& output) {
        // Resuming from searchedTo_ avoids rescanning old output. Stepping back by the end line's
        // length still finds a mark split across two arrivals. Example: a 40-byte end line not
        // found in 100 bytes makes the next search start at 60.
        const auto at = output.find(endLine_, searchedTo_);
        if (at == std::string::npos) {
            searchedTo_ = output.size() < endLine_.size() ? 0 : output.size() - endLine_.size();
            return std::nullopt;
        }
        const std::string_view printed(output.data(), at);
        // A folder the look-up could not enter is one the command cannot run in either.
        if (printed.starts_with(beginLine_)) {
            report_ = printed.substr(beginLine_.size());
            vouched_ = gate_.vouches(report_);
        } else {
            vouched_ = true;
        }
        answered_ = true;
        // The report and both marks are cut from the output, so only the command's own output
        // remains. The reply line is what the gate's read compares with the go word.
        output.erase(0, at + endLine_.size());
        return std::string(vouched_ ? kGo : "stop") + "\n";
    }

    bool answered() const { return answered_; }
    bool vouched() const { return answered_ && vouched_; }
    const std::string& report() const { return report_; }

  private:
    const HostToolRunner::Gate& gate_;
    std::string beginLine_;
    std::string endLine_;
    std::size_t searchedTo_ = 0;
    // Atomic because LookUpLimit's timer thread reads it while the run sets it.
    std::atomic<bool> answered_ = false;
    bool vouched_ = false;
    std::string report_;
};

// Ends the run once the look-up has taken its time without an answer.
class LookUpLimit {
  public:
    LookUpLimit(HostToolRunner::Duration limit, const GateAnswer& answer, CancellationToken run)
        : sleep_(std::make_shared<ContinuousSleep>()) {
        if (limit == HostToolRunner::Duration::max()) return;
        // The thread starts in the body, once every member is initialised. Capturing this and
        // answer relies on the destructor joining it and on answer outliving this object.
        timer_ = std::thread([this, limit, &answer, run, sleep = sleep_] {
            if (sleep->sleepFor(limit) && !answer.answered()) {
                reached_ = true;
                run.cancel();
            }
        });
    }
    ~LookUpLimit() {
        sleep_->wake();
        if (timer_.joinable()) timer_.join();
    }
    LookUpLimit(const LookUpLimit&) = delete;
    LookUpLimit& operator=(const LookUpLimit&) = delete;

    bool reached() const { return reached_; }

  private:
    std::shared_ptr<ContinuousSleep> sleep_;
    std::atomic<bool> reached_ = false;
    std::thread timer_;
};

// The command in a subshell of its own, so that its exit skips nothing and nothing it does
// reaches what follows; then, beyond the mark, the check after it in the command's folder; the
// run ends with the command's status.
std::string withRecheck(const std::string& script, const std::string& recheck,
                        const std::optional<std::string>& directory, const std::string& mark) {
    // Unlike commandInDirectory, a failed cd does not exit here. The check is skipped, nothing
    // follows the mark, and the command's status still ends the run.
    const std::string into = directory && !directory->empty()
                                 ? "cd -- " + ShellQuoting::quoted(*directory) + " && "
                                 : std::string();
    // $? is saved right after the subshell, before printf overwrites it; a command exiting 3 ends
    // the run with 3, whatever the check does.
    return "(\n" + script + "\n)\nquorvel_status=$?\nprintf '\\n%s\\n' " + mark + "\n{ " + into +
           "{\n" + recheck + "\n}; } </dev/null 2>/dev/null\nexit \"$quorvel_status\"\n";
}

}  // namespace

// The script gets the null device, as an ungated one does, and the shell reads nothing after
// it.
HostToolRunner::Invocation HostToolRunner::gatedInvocation(const std::string& gate,
                                                           const std::string& script) const {
    auto call = scriptInvocation("{\n" + gate + "eval " + ShellQuoting::quoted(script) +
                                 " </dev/null\nexit\n}\n");
    // A script not already on standard input gets an empty one instead of the null device, so the
    // input stays open for the answer.
    if (!call.standardInput) call.standardInput = std::string();
    call.inputEnd = ProcessRunner::InputEnd::withTheRun;
    return call;
}

std::optional<CommandOutcome> HostToolRunner::runBehindGate(
    const std::string& command, const Gate& gate, const std::optional<std::string>& directory,
    Duration timeout, const CancellationToken& token, bool outputCutByLimit) const {
    if (token.isCancelled()) throw CancelledError();
    const std::string tag = randomUUID();
    const GateMarks marks{"quorvel-look-up-" + tag, "quorvel-looked-up-" + tag,
                          "quorvel-rechecked-" + tag};
    // The begin mark is the look-up's first line. If the cd fails, exit 0 ends the subshell before
    // that line prints. GateAnswer then finds no begin line and answers go without the judge,
    // leaving the command's own cd to fail with status 1.
    std::string lookUp = "printf '%s\\n' " + marks.begin + "\n" + gate.lookUp;
    if (directory && !directory->empty())
        lookUp = "cd -- " + ShellQuoting::quoted(*directory) + " || exit 0\n" + lookUp;
    std::string script = commandInDirectory(command, directory);
    if (!gate.recheck.empty()) script = withRecheck(script, gate.recheck, directory, marks.after);
    // Declared outside the run so its answer and report stay readable after withTimeout returns.
    GateAnswer answer(gate, marks);
    const auto call =
        gatedInvocation(gateText(lookUp, marks.end, std::string(GateAnswer::kGo)), script);
    bool givenUp = false;
    auto result = withTimeout(timeout, token, [&](const CancellationToken& inner) {
        // The run ends with the caller's cancellation, its time limit, or the look-up's limits.
        CancellationToken run;
        // run is separate from inner, so the look-up limits can end the process without
        // withTimeout reading it as the caller or the time limit. Cancellations of inner still
        // reach run through forward.
        const auto forward = inner.onCancel([run] { run.cancel(); });
        LookUpLimit limit(gate.lookUpLimit, answer, run);
        bool tooLarge = false;
        const ProcessRunner::OutputGate outputGate = [&](std::string& output) {
            auto reply = answer(output);
            // The byte cap applies only before the answer, and tooLarge cancels the run once.
            // Example: with mostReportBytes 4096, 5000 bytes without the end mark end the run.
            if (!answer.answered() && output.size() > gate.mostReportBytes && !tooLarge) {
                tooLarge = true;
                run.cancel();
            }
            return reply;
        };
        try {
            auto ran =
                ProcessRunner::run(call.path, call.arguments, run, call.standardInput, call.group,
                                   0, call.inputEnd, outputGate, {}, call.sandbox);
            inner.removeOnCancel(forward);
            return ran;
        } catch (const CancelledError&) {
            inner.removeOnCancel(forward);
            // Only a cancellation caused by the look-up limits becomes a give-up. When inner was
            // cancelled, the error is rethrown so withTimeout can map it to absent or
            // CancelledError.
            if (inner.isCancelled() || !(limit.reached() || tooLarge)) throw;
            givenUp = true;
            return ProcessRunner::Result{};
        }
    });
    if (givenUp) return std::nullopt;
    // This check precedes the time-out one, so a time limit reached before the answer gives none
    // rather than a time-out, since the command never started.
    if (!answer.vouched()) return std::nullopt;
    if (!result) return CommandOutcome::timeOut();
    if (!gate.recheck.empty()) {
        // The check's report follows the command's output, after the last mark.
        std::string& output = result->standardOutput;
        const std::string markLine = "\n" + marks.after + "\n";
        // Example: command output abc comes back as abc, line break, mark, line break, check
        // report. Erasing from the line break before the mark leaves abc.
        const auto at = output.rfind(markLine);
        if (at == std::string::npos ||
            !gate.stillVouches(answer.report(),
                               std::string_view(output).substr(at + markLine.size())))
            return std::nullopt;
        output.erase(at);
    }
    return CommandOutcome::from(*result, outputCutByLimit);
}

Task HostToolRunner::deliver(
    std::function<CommandOutcome(const HostToolRunner&, const CancellationToken&)> work,
    OnOutcome onDone, OnError onError) const {
    // The background work owns its own copy of the runner, independent of this object's lifetime.
    std::shared_ptr<const HostToolRunner> runner = clone();
    return runInBackground<CommandOutcome>(
        [runner, work = std::move(work)](const CancellationToken& token) {
            return work(*runner, token);
        },
        std::move(onDone), std::move(onError));
}

Task HostToolRunner::runAsync(std::string command, std::optional<std::string> directory,
                              Duration timeout, OnOutcome onDone, OnError onError) const {
    return deliver(
        [command = std::move(command), directory = std::move(directory), timeout](
            const HostToolRunner& runner, const CancellationToken& token) {
            return runner.run(command, directory, timeout, token);
        },
        std::move(onDone), std::move(onError));
}

}  // namespace quorvel
