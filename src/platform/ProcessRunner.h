#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "base/Translation.h"
#include "platform/CommandSandbox.h"

namespace quorvel {

// Thrown by work that was cancelled before it could start.
class CancelledError : public std::runtime_error {
  public:
    CancelledError() : std::runtime_error(_("The operation was canceled.")) {}
};

// Runs one outside program to its end, without a shell, and hands back its status and
// everything it wrote. Knows nothing of ssh or time limits; a non-zero status is a result.
class ProcessRunner {
  public:
    // What becomes of what the child started once the run ends.
    enum class Group {
        kept,  // it may go on, and the run waits while it holds an output open
        // The child's process group gets SIGTERM once the child has exited; SIGKILL a second
        // later if it still holds an output open, and in any case when the run returns.
        ended,
        // The child runs under the run keeper (quorvel-run-keeper), which stays the parent of
        // every process the child starts, however it leaves the child's group, session or
        // environment, and ends what is left of them once the child has exited: SIGTERM, then
        // SIGKILL (RunEnding). A cancel has the keeper end the child and all of it at once.
        // Nothing the child started outlives the run, and the run returns once all of it has
        // ended, so no output stays held open by something the run left.
        contained,
    };

    // Whether standard input, when given, stays open once it has been written.
    enum class InputEnd {
        afterWriting,
        // Until the child has exited or the run is cancelled: a program at the far end of a
        // connection learns from its end that the run was stopped or its connection lost.
        withTheRun,
    };

    // Looks at standard output while the child runs, until it hands back an answer: bytes
    // that are then written to standard input (given and held open, InputEnd::withTheRun). It
    // may take what it has read out of the output. Called on the watching thread.
    using OutputGate = std::function<std::optional<std::string>(std::string& standardOutput)>;

    // Takes standard output as it arrives, a piece at a time, instead of the result keeping
    // it; false ends the run as the output limit does (the output counts as cut).
    using OutputReader = std::function<bool(std::string_view)>;

    struct Result {
        // The exit code, or the number of the signal that ended the child.
        std::int32_t status = 0;
        std::string standardOutput;  // raw bytes, complete and in order
        std::string standardError;
        // The outputs passed the run's limit: the child was ended as a cancel ends it, and
        // the outputs hold what came up to the limit.
        bool outputCut = false;
    };

    // Blocking form for worker threads. Arguments are argv[1] onwards; argv[0] is path.
    // The child gets a copy of this process's environment and inherits its working
    // directory. Standard input is the null device unless standardInput is given, in which
    // case those bytes are written to it and then it is closed.
    //
    // Throws CancelledError when token is cancelled before the launch, and std::system_error
    // (the spawn error) when the child cannot be started. The run ends once both outputs
    // have ended and the child has exited, so a grandchild holding an output open keeps it
    // waiting. Cancelling after the launch sends the child's process group SIGTERM (a
    // contained child: its keeper ends the run), and SIGKILL a short grace later if the child
    // has not exited by then; the run returns that ending normally. Once the cancelled child has
    // exited, outputs still held open elsewhere get one more second, then are abandoned. A child
    // that not even SIGKILL ends (stuck in the kernel) is given up on after another grace, so a
    // cancelled run always returns. outputLimit, when not 0, bounds the bytes kept of both outputs
    // together; a run that passes it is ended as a cancelled one is. gate, when set, answers what
    // the child writes first (see OutputGate). With readOutput, standard output goes to it and
    // the limit bounds standard error alone. With a sandbox, the child (and its keeper) run
    // inside it.
    static Result run(const std::string& path, const std::vector<std::string>& arguments,
                      const CancellationToken& token,
                      const std::optional<std::string>& standardInput = std::nullopt,
                      Group group = Group::kept, std::size_t outputLimit = 0,
                      InputEnd inputEnd = InputEnd::afterWriting, const OutputGate& gate = {},
                      const OutputReader& readOutput = {},
                      const std::optional<CommandSandbox::Setup>& sandbox = std::nullopt);

    // Runs on a worker thread and delivers on the main thread (see runInBackground).
    static Task runAsync(std::string path, std::vector<std::string> arguments,
                         std::function<void(Result)> onDone,
                         std::function<void(std::exception_ptr)> onError,
                         std::optional<std::string> standardInput = std::nullopt);
};

}  // namespace quorvel
