#include "core/ssh/HostToolRunner.h"

#include <mutex>
#include <thread>

#include "core/ssh/ShellQuoting.h"
#include "core/util/Base64.h"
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
        if (winner != Winner::none) return false;
        winner = w;
        return true;
    }
};

}  // namespace

std::optional<ProcessRunner::Result> HostToolRunner::withTimeout(
    Duration timeout, const CancellationToken& token,
    const std::function<ProcessRunner::Result(const CancellationToken&)>& operation) {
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
    race->claim(Race::Winner::operation);
    sleep->wake();
    timer.join();
    token.removeOnCancel(callerId);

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
    if (!directory || directory->empty()) return command;
    return "cd -- " + ShellQuoting::quoted(*directory) + " || exit 1\n" + command;
}

std::string HostToolRunner::readCommand(const std::string& path, std::int64_t maxBytes) {
    return "head -c " + std::to_string(maxBytes) + " -- " + ShellQuoting::quoted(path);
}

std::string HostToolRunner::writeCommand(const std::string& contents, const std::string& path) {
    const std::string p = ShellQuoting::quoted(path);
    const std::string b = ShellQuoting::quoted(Base64::encoded(contents));
    return "mkdir -p -- \"$(dirname -- " + p + ")\" && printf '%s' " + b + " | base64 -d > " + p +
           " && printf 'wrote %s bytes to %s\\n' \"$(wc -c < " + p + " | tr -d ' ')\" " + p;
}

std::optional<ProcessRunner::Result> HostToolRunner::execute(
    const std::string& script, Duration timeout, const CancellationToken& token,
    std::size_t outputLimit, const ProcessRunner::OutputReader& readOutput) const {
    if (token.isCancelled()) throw CancelledError();
    const auto call = scriptInvocation(script);
    return withTimeout(timeout, token, [&](const CancellationToken& inner) {
        return ProcessRunner::run(call.path, call.arguments, inner, call.standardInput, call.group,
                                  outputLimit, call.inputEnd, readOutput);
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
    return runScript(commandInDirectory(readCommand(path, maxBytes), directory), timeout, token,
                     true);
}

CommandOutcome HostToolRunner::writeFile(const std::string& contents, const std::string& path,
                                         const std::optional<std::string>& directory,
                                         const CancellationToken& token, Duration timeout) const {
    return run(writeCommand(contents, path), directory, timeout, token);
}

Task HostToolRunner::deliver(
    std::function<CommandOutcome(const HostToolRunner&, const CancellationToken&)> work,
    OnOutcome onDone, OnError onError) const {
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
