#include "platform/ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
#include "platform/SpawnSetup.h"

namespace quorvel {

namespace {

constexpr std::size_t kReadChunkBytes = 64 * 1024;
// After a cancelled child has ended, how long pipes still held open elsewhere may delay the
// end. An ssh client that rides a shared connection hands its pipes to the master, which
// keeps them until the remote command ends; without this a time limit would not hold there.
constexpr auto kPipeGraceAfterCancel = std::chrono::milliseconds(1000);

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

// The hand-over between launching and cancelling: exactly one of "never launched" and
// "launched, then sent SIGTERM" happens. The child leads a process group of its own, and
// the group is signalled so that what it started goes too. The child is left a zombie
// until the run ends (its status is read without reaping it), so its id, which is also the
// group's, can't be recycled while the group may still be signalled; once reaped it never
// is again.
struct LaunchGate {
    std::mutex lock;
    bool launched = false;
    bool cancelled = false;
    bool reaped = false;
    pid_t pid = 0;

    // With lock held.
    void terminateGroup() const {
        if (launched && !reaped) ::kill(-pid, SIGTERM);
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
    ChildWatch(std::shared_ptr<LaunchGate> gate, FileDescriptor out, FileDescriptor err,
               FileDescriptor in, const std::string* input, ProcessRunner::Group group,
               std::size_t outputLimit)
        : gate_(std::move(gate)),
          group_(group),
          outputLimit_(outputLimit),
          out_(std::move(out)),
          err_(std::move(err)),
          in_(std::move(in)),
          input_(input) {
        exitWatch_ = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, gate_->pid, 0)));
        if (in_.isOpen()) {
            ::fcntl(in_.get(), F_SETFL, ::fcntl(in_.get(), F_GETFL) | O_NONBLOCK);
            if (input_->empty()) in_.reset();
        }
    }

    ~ChildWatch() { reap(); }

    ProcessRunner::Result wait() {
        while (out_.isOpen() || err_.isOpen() || !exited_) {
            if (graceOver()) {
                out_.reset();
                err_.reset();
                in_.reset();
                break;
            }
            pollOnce();
        }
        reap();
        return {terminationStatus(ending_), std::move(outBytes_), std::move(errBytes_), outputCut_};
    }

  private:
    // True once a cancelled child has ended and its pipes have had their grace period. When
    // the group is to end, what still holds a pipe after that period gets SIGKILL, and the
    // pipes are then waited for as usual: they may be held outside the group too.
    bool graceOver() {
        if (!exited_) return false;
        bool cancelled = false;
        {
            std::lock_guard lock(gate_->lock);
            cancelled = gate_->cancelled;
        }
        if (!cancelled && (group_ == ProcessRunner::Group::kept || groupKilled_)) return false;
        const auto now = std::chrono::steady_clock::now();
        if (!graceDeadline_) graceDeadline_ = now + kPipeGraceAfterCancel;
        if (now < *graceDeadline_) return false;
        if (cancelled) return true;
        ::kill(-gate_->pid, SIGKILL);
        groupKilled_ = true;
        graceDeadline_.reset();
        return false;
    }

    int pollTimeoutMs() const {
        if (!exitWatch_.isOpen() && !exited_) return 20;
        if (exited_) {
            // A cancellation may arrive after the exit; look again now and then.
            if (!graceDeadline_) return 50;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *graceDeadline_ - std::chrono::steady_clock::now());
            return static_cast<int>(std::max<std::int64_t>(0, left.count()) + 1);
        }
        return -1;
    }

    void pollOnce() {
        pollfd fds[4];
        nfds_t count = 0;
        auto add = [&](const FileDescriptor& fd, short events) {
            fds[count++] = {fd.isOpen() ? fd.get() : -1, events, 0};
        };
        add(out_, POLLIN);
        add(err_, POLLIN);
        add(in_, POLLOUT);
        add(exitWatch_, exited_ ? 0 : POLLIN);
        // Without a process descriptor (old kernels) the exit is noticed by looking often.
        int ready = ::poll(fds, count, pollTimeoutMs());
        if (ready < 0 && errno != EINTR) throwErrno(errno, "poll");
        if (fds[0].revents) readInto(out_, outBytes_);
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

    // Ends a child whose outputs passed the limit the way a cancel does, so that an endless
    // writer costs neither memory nor time.
    void cutOutput() {
        outputCut_ = true;
        const std::size_t room = outputLimit_ - std::min(outputLimit_, outBytes_.size());
        if (outBytes_.size() > outputLimit_) outBytes_.resize(outputLimit_);
        if (errBytes_.size() > room) errBytes_.resize(room);
        out_.reset();
        err_.reset();
        std::lock_guard lock(gate_->lock);
        gate_->cancelled = true;
        gate_->terminateGroup();
    }

    void writeInput() {
        ssize_t n = ::write(in_.get(), input_->data() + written_, input_->size() - written_);
        if (n > 0) written_ += static_cast<std::size_t>(n);
        // A child that stops reading (EPIPE) simply does not get the rest.
        bool failed = n < 0 && errno != EINTR && errno != EAGAIN;
        if (failed || written_ == input_->size()) in_.reset();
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
            // The child is still a zombie, so the group's number is not anyone else's yet.
            if (group_ == ProcessRunner::Group::ended) ::kill(-gate_->pid, SIGTERM);
        }
    }

    void reap() {
        std::lock_guard lock(gate_->lock);
        if (gate_->reaped) return;
        // Not yet ended only when the wait was cut short by an error: end it first.
        if (!exited_ || group_ == ProcessRunner::Group::ended) ::kill(-gate_->pid, SIGKILL);
        while (::waitpid(gate_->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        gate_->reaped = true;
    }

    std::shared_ptr<LaunchGate> gate_;
    ProcessRunner::Group group_;
    std::size_t outputLimit_;
    bool outputCut_ = false;
    FileDescriptor out_, err_, in_, exitWatch_;
    const std::string* input_;
    std::size_t written_ = 0;
    std::string outBytes_, errBytes_;
    bool exited_ = false;
    bool groupKilled_ = false;
    siginfo_t ending_{};
    std::optional<std::chrono::steady_clock::time_point> graceDeadline_;
};

}  // namespace

ProcessRunner::Result ProcessRunner::run(const std::string& path,
                                         const std::vector<std::string>& arguments,
                                         const CancellationToken& token,
                                         const std::optional<std::string>& standardInput,
                                         Group group, std::size_t outputLimit) {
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
    setup.closeOthers();

    auto gate = std::make_shared<LaunchGate>();
    auto cancelId = token.onCancel([gate] {
        std::lock_guard lock(gate->lock);
        gate->cancelled = true;
        gate->terminateGroup();
    });
    struct Unregister {
        const CancellationToken& token;
        std::size_t id;
        ~Unregister() { token.removeOnCancel(id); }
    } unregister{token, cancelId};

    {
        std::lock_guard lock(gate->lock);
        if (gate->cancelled) throw CancelledError();
        gate->pid = setup.spawn(path, arguments);
        gate->launched = true;
    }
    out.writeEnd.reset();
    err.writeEnd.reset();
    in.readEnd.reset();

    std::optional<SigpipeBlock> sigpipeBlock;
    if (standardInput) sigpipeBlock.emplace();
    ChildWatch watch(gate, std::move(out.readEnd), std::move(err.readEnd), std::move(in.writeEnd),
                     standardInput ? &*standardInput : nullptr, group, outputLimit);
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
