#include "platform/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "platform/FileDescriptor.h"
#include "platform/ProgramFiles.h"
#include "platform/RunEnding.h"
#include "platform/SpawnSetup.h"

namespace quorvel {

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;
// After a cancelled child has ended, how long pipes still held open elsewhere may delay the
// end. An ssh client that rides a shared connection hands its pipes to the master, which
// keeps them until the remote command ends; without this a time limit would not hold there.
constexpr auto kPipeGraceAfterCancel = std::chrono::milliseconds(1000);
// How long a cancelled child gets to act on SIGTERM before SIGKILL, and SIGKILL before the run
// gives up on it.
constexpr auto kTermGrace = RunEnding::kTermGrace;
// How long a stopped run keeper may take to end the run before it is killed itself: its grace
// and its passes of SIGKILL, and a margin.
constexpr auto kKeeperEndsWithin =
    RunEnding::kTermGrace + RunEnding::kKillPasses * RunEnding::kKillPassInterval + kTermGrace;
constexpr int kStopLine = RunEnding::kKeeperStopLine;
// Without a process descriptor (old kernels) the exit is noticed by looking this often.
constexpr int kExitLookMs = 20;

using Clock = std::chrono::steady_clock;

[[noreturn]] void throwErrno(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), what);
}

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

Pipe makePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throwErrno(errno, "pipe2");
    return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

int millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()) + 1);
}

// The hand-over between launching and cancelling: exactly one of "never launched" and
// "launched, then sent SIGTERM" happens. The child leads a process group of its own, and
// the group is signalled so that what it started goes too; a run keeper is told by the end of
// its stop line instead. The child is left a zombie until the run ends (its status is read
// without reaping it), so its id, which is also the group's, can't be recycled while the group
// may still be signalled; once reaped it never is again.
struct LaunchGate {
    std::mutex lock;
    bool launched = false;
    bool cancelled = false;
    bool reaped = false;
    pid_t pid = 0;
    // The writing end of a run keeper's stop line.
    FileDescriptor stopLine;
    // Signalled on cancellation, so that the watch stops waiting on the child alone.
    FileDescriptor wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};

    // With lock held.
    void cancel() {
        cancelled = true;
        if (launched && !reaped) {
            if (stopLine.isOpen()) {
                stopLine.reset();
            } else {
                ::kill(-pid, SIGTERM);
            }
        }
        if (wake.isOpen()) ::eventfd_write(wake.get(), 1);
    }
};

// Writing to a pipe whose reader has gone raises SIGPIPE in the writing thread; this keeps
// it blocked while we feed standard input and swallows one that arrived meanwhile.
class SigpipeBlock {
  public:
    SigpipeBlock() {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous_);
    }
    ~SigpipeBlock() {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        timespec noWait{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &noWait) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  private:
    sigset_t previous_;
};

// The exit code, or the number of the signal that ended the child.
std::int32_t terminationStatus(const siginfo_t& ending) { return ending.si_status; }

// Drains both outputs, feeds standard input and waits for the child, all on this thread.
class ChildWatch {
  public:
    struct Setup {
        FileDescriptor out, err, in;
        const std::string* input = nullptr;
        ProcessRunner::Group group = ProcessRunner::Group::kept;
        std::size_t outputLimit = 0;
        ProcessRunner::InputEnd inputEnd = ProcessRunner::InputEnd::afterWriting;
        const ProcessRunner::OutputGate* gate = nullptr;
        const ProcessRunner::OutputReader* reader = nullptr;
    };

    ChildWatch(std::shared_ptr<LaunchGate> gate, Setup setup)
        : gate_(std::move(gate)),
          group_(setup.group),
          outputLimit_(setup.outputLimit),
          inputEnd_(setup.inputEnd),
          reader_(setup.reader && *setup.reader ? setup.reader : nullptr),
          out_(std::move(setup.out)),
          err_(std::move(setup.err)),
          in_(std::move(setup.in)),
          input_(setup.input ? *setup.input : std::string()),
          outputGate_(setup.gate && *setup.gate ? setup.gate : nullptr) {
        exitWatch_ = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, gate_->pid, 0)));
        if (in_.isOpen()) {
            ::fcntl(in_.get(), F_SETFL, ::fcntl(in_.get(), F_GETFL) | O_NONBLOCK);
            if (input_.empty()) inputWritten();
        }
    }

    ~ChildWatch() { reap(); }

    ProcessRunner::Result wait() {
        while (out_.isOpen() || err_.isOpen() || !exited_) {
            if (graceOver()) {
                out_.reset();
                err_.reset();
                break;
            }
            if (givenUp()) break;
            pollOnce();
        }
        in_.reset();
        reap();
        // A child given up on was last sent SIGKILL.
        const std::int32_t status = exited_ ? terminationStatus(ending_) : SIGKILL;
        return {status, std::move(outBytes_), std::move(errBytes_), outputCut_};
    }

  private:
    // SIGTERM or SIGKILL to the group.
    void signalGroup(int signal) {
        // The child is not reaped yet, so the group's number is not anyone else's.
        ::kill(-gate_->pid, signal);
        if (signal == SIGTERM && !termSent_) termSent_ = Clock::now();
    }

    // The cancellation has reached this thread: stop feeding the child, end what it started,
    // and give it a grace before SIGKILL.
    void noticeCancel() {
        eventfd_t count = 0;
        ::eventfd_read(gate_->wake.get(), &count);
        if (cancelNoticed_) return;
        cancelNoticed_ = true;
        in_.reset();
        // The cancelling thread has sent the group SIGTERM already, or told the keeper.
        termSent_ = Clock::now();
        if (!exited_)
            killAt_ = *termSent_ +
                      (group_ == ProcessRunner::Group::contained ? kKeeperEndsWithin : kTermGrace);
    }

    // Acts on the deadlines of a cancelled child that has not exited; true once it is given up.
    bool givenUp() {
        if (exited_) return false;
        const auto now = Clock::now();
        if (killAt_ && now >= *killAt_) {
            killAt_.reset();
            signalGroup(SIGKILL);
            giveUpAt_ = now + kTermGrace;
        }
        if (giveUpAt_ && now >= *giveUpAt_) givenUp_ = true;
        return givenUp_;
    }

    // True once a cancelled child has ended and its pipes have had their grace period. When
    // the group is to end, what still holds a pipe after that period gets SIGKILL, and the
    // pipes are then waited for as usual: they may be held outside the group too.
    bool graceOver() {
        if (!exited_) return false;
        if (!cancelNoticed_ && (group_ == ProcessRunner::Group::kept || groupKilled_)) return false;
        const auto now = Clock::now();
        if (!graceDeadline_) graceDeadline_ = now + kPipeGraceAfterCancel;
        if (now < *graceDeadline_) return false;
        if (cancelNoticed_) return true;
        signalGroup(SIGKILL);
        groupKilled_ = true;
        graceDeadline_.reset();
        return false;
    }

    int pollTimeoutMs() const {
        std::optional<Clock::time_point> next;
        for (const auto& deadline :
             {exited_ ? graceDeadline_ : killAt_, exited_ ? std::nullopt : giveUpAt_})
            if (deadline && (!next || *deadline < *next)) next = deadline;
        const int timeout = next ? millisecondsUntil(*next) : -1;
        if (exitWatch_.isOpen() || exited_) return timeout;
        return timeout < 0 ? kExitLookMs : std::min(timeout, kExitLookMs);
    }

    void pollOnce() {
        pollfd fds[5];
        nfds_t count = 0;
        auto add = [&](const FileDescriptor& fd, short events) {
            fds[count++] = {fd.isOpen() ? fd.get() : -1, events, 0};
        };
        add(out_, POLLIN);
        add(err_, POLLIN);
        // Once written, an input held open is only watched for its reader going away.
        add(in_, inputDone_ ? 0 : POLLOUT);
        add(exitWatch_, exited_ ? 0 : POLLIN);
        add(gate_->wake, cancelNoticed_ ? 0 : POLLIN);
        int ready = ::poll(fds, count, pollTimeoutMs());
        if (ready < 0 && errno != EINTR) throwErrno(errno, "poll");
        if (fds[4].revents) noticeCancel();
        if (fds[0].revents) {
            readOutput();
            answerGate();
        }
        if (fds[1].revents) readInto(err_, errBytes_);
        if (outputLimit_ != 0 && !outputCut_ && outBytes_.size() + errBytes_.size() > outputLimit_)
            cutOutput();
        if (fds[2].revents) writeInput();
        if (!exited_ && (fds[3].revents || !exitWatch_.isOpen())) noteExit();
    }

    static void readInto(FileDescriptor& fd, std::string& bytes) {
        char buffer[kReadChunkBytes];
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            fd.reset();
        }
    }

    void readOutput() {
        if (!reader_) return readInto(out_, outBytes_);
        char buffer[kReadChunkBytes];
        ssize_t n = ::read(out_.get(), buffer, sizeof buffer);
        if (n > 0) {
            if (!outputCut_ && !(*reader_)(std::string_view(buffer, static_cast<std::size_t>(n))))
                cutOutput();
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            out_.reset();
        }
    }

    // Ends a child whose outputs passed the limit, or whose reader has read enough, the way a
    // cancel does, so that an endless writer costs neither memory nor time.
    void cutOutput() {
        outputCut_ = true;
        if (outputLimit_ != 0) {
            const std::size_t room = outputLimit_ - std::min(outputLimit_, outBytes_.size());
            if (outBytes_.size() > outputLimit_) outBytes_.resize(outputLimit_);
            if (errBytes_.size() > room) errBytes_.resize(room);
        }
        out_.reset();
        err_.reset();
        std::lock_guard lock(gate_->lock);
        gate_->cancel();
    }

    // The gate's answer, once it has one, follows what was written to standard input.
    void answerGate() {
        if (!outputGate_) return;
        auto answer = (*outputGate_)(outBytes_);
        if (!answer) return;
        outputGate_ = nullptr;
        if (!in_.isOpen() || answer->empty()) return;
        input_ += *answer;
        inputDone_ = false;
    }

    void writeInput() {
        if (!in_.isOpen()) return;
        if (inputDone_) {
            in_.reset();  // the reader has gone
            return;
        }
        ssize_t n = ::write(in_.get(), input_.data() + written_, input_.size() - written_);
        if (n > 0) written_ += static_cast<std::size_t>(n);
        // A child that stops reading (EPIPE) simply does not get the rest.
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            in_.reset();
        } else if (written_ == input_.size()) {
            inputWritten();
        }
    }

    void inputWritten() {
        inputDone_ = true;
        if (inputEnd_ == ProcessRunner::InputEnd::afterWriting) in_.reset();
    }

    // Reads the child's ending but leaves it a zombie (see LaunchGate).
    void noteExit() {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(gate_->pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                0 &&
            info.si_pid == gate_->pid) {
            ending_ = info;
            exited_ = true;
            exitWatch_.reset();
            in_.reset();
            // A keeper has ended what its child left before it exited.
            if (group_ == ProcessRunner::Group::ended) signalGroup(SIGTERM);
        }
    }

    // Whether the child has exited within limit; it stays a zombie.
    bool waitForExit(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(gate_->pid), &info,
                         WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == gate_->pid)
                return true;
            if (Clock::now() >= deadline) return false;
            pollfd watch{exitWatch_.get(), POLLIN, 0};
            ::poll(&watch, exitWatch_.isOpen() ? 1 : 0,
                   exitWatch_.isOpen() ? millisecondsUntil(deadline) : kExitLookMs);
        }
    }

    void reap() {
        // Not yet ended when it was given up on, or when the wait was cut short by an error.
        if (!exited_) {
            ::kill(-gate_->pid, SIGKILL);
            if (!givenUp_) exited_ = waitForExit(kTermGrace);
            if (!exited_) givenUp_ = true;
        } else if (group_ != ProcessRunner::Group::kept) {
            ::kill(-gate_->pid, SIGKILL);
        }
        std::lock_guard lock(gate_->lock);
        if (gate_->reaped) return;
        // A child given up on stays unreaped, so its number is never anyone else's while a
        // late cancellation could still signal its group.
        pid_t reaped = 0;
        while ((reaped = ::waitpid(gate_->pid, nullptr, exited_ ? 0 : WNOHANG)) < 0 &&
               errno == EINTR) {
        }
        if (reaped == gate_->pid) gate_->reaped = true;
    }

    std::shared_ptr<LaunchGate> gate_;
    ProcessRunner::Group group_;
    std::size_t outputLimit_;
    bool outputCut_ = false;
    ProcessRunner::InputEnd inputEnd_;
    const ProcessRunner::OutputReader* reader_;
    FileDescriptor out_, err_, in_, exitWatch_;
    std::string input_;
    const ProcessRunner::OutputGate* outputGate_;
    std::size_t written_ = 0;
    bool inputDone_ = false;
    std::string outBytes_, errBytes_;
    bool exited_ = false;
    bool cancelNoticed_ = false;
    bool groupKilled_ = false;
    bool givenUp_ = false;
    siginfo_t ending_{};
    std::optional<Clock::time_point> graceDeadline_;
    std::optional<Clock::time_point> termSent_;
    std::optional<Clock::time_point> killAt_;
    std::optional<Clock::time_point> giveUpAt_;
};

}  // namespace

ProcessRunner::Result ProcessRunner::run(
    const std::string& path, const std::vector<std::string>& arguments,
    const CancellationToken& token, const std::optional<std::string>& standardInput, Group group,
    std::size_t outputLimit, InputEnd inputEnd, const OutputGate& outputGate,
    const OutputReader& readOutput, const std::optional<CommandSandbox::Setup>& sandbox) {
    Pipe out = makePipe();
    Pipe err = makePipe();
    Pipe in;
    if (standardInput) in = makePipe();

    SpawnSetup setup;
    if (standardInput) {
        setup.redirect(in.readEnd.get(), STDIN_FILENO);
    } else {
        setup.openNullInput();
    }
    setup.redirect(out.writeEnd.get(), STDOUT_FILENO);
    setup.redirect(err.writeEnd.get(), STDERR_FILENO);
    // A contained child is started by its keeper, which is told of a cancel on its stop line.
    const bool contained = group == Group::contained;
    std::string program = path;
    std::vector<std::string> programArguments = arguments;
    Pipe stop;
    if (contained) {
        stop = makePipe();
        setup.redirect(stop.readEnd.get(), kStopLine);
        program = ProgramFiles::runKeeper(ProgramFiles::executable());
        programArguments.insert(programArguments.begin(), path);
    }
    FileDescriptor filter;
    if (sandbox) {
        // The keeper, when there is one, runs inside too, so that it stays the parent of all.
        auto launch = CommandSandbox::launch(*sandbox, program, programArguments);
        program = std::move(launch.program);
        programArguments = std::move(launch.arguments);
        filter = std::move(launch.filter);
        if (!contained) setup.open(kStopLine, "/dev/null", O_RDONLY);
        setup.redirect(filter.get(), CommandSandbox::kFilterLine);
    }
    setup.closeOthers(sandbox ? CommandSandbox::kFilterLine + 1
                              : (contained ? kStopLine + 1 : STDERR_FILENO + 1));

    auto gate = std::make_shared<LaunchGate>();
    if (!gate->wake.isOpen()) throwErrno(errno, "eventfd");
    auto cancelId = token.onCancel([gate] {
        std::lock_guard lock(gate->lock);
        gate->cancel();
    });
    struct Unregister {
        const CancellationToken& token;
        std::size_t id;
        ~Unregister() { token.removeOnCancel(id); }
    } unregister{token, cancelId};

    {
        std::lock_guard lock(gate->lock);
        if (gate->cancelled) throw CancelledError();
        gate->pid = setup.spawn(program, programArguments);
        gate->launched = true;
        gate->stopLine = std::move(stop.writeEnd);
    }
    stop.readEnd.reset();
    filter.reset();
    out.writeEnd.reset();
    err.writeEnd.reset();
    in.readEnd.reset();

    std::optional<SigpipeBlock> sigpipeBlock;
    if (standardInput) sigpipeBlock.emplace();
    ChildWatch watch(gate, {std::move(out.readEnd), std::move(err.readEnd), std::move(in.writeEnd),
                            standardInput ? &*standardInput : nullptr, group, outputLimit, inputEnd,
                            &outputGate, &readOutput});
    return watch.wait();
}

Task ProcessRunner::runAsync(std::string path, std::vector<std::string> arguments,
                             std::function<void(Result)> onDone,
                             std::function<void(std::exception_ptr)> onError,
                             std::optional<std::string> standardInput) {
    return runInBackground<Result>(
        [path = std::move(path), arguments = std::move(arguments),
         standardInput = std::move(standardInput)](const CancellationToken& token) {
            return run(path, arguments, token, standardInput);
        },
        std::move(onDone), std::move(onError));
}

}  // namespace quorvel
