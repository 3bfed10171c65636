#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/CancellationToken.h"

namespace quorvel {

// The threads all background work runs on: at most a fixed number, started as work comes and
// kept until the pool ends, with a queue for what finds none free. Ending the pool cancels
// the work, drops what has not started and waits for the threads, so nothing of it outlives
// its owner.
class WorkerPool {
  public:
    // Nearly every job waits on something outside rather than using a core (an ssh command
    // or master, a transfer, the network, the keyring), so the bound is sized for waiting
    // threads, not for cores. A second lane for short work would not help: almost all of it
    // would land in the waiting one. A burst beyond the bound (many transfers at once) waits
    // in the queue.
    static std::size_t defaultThreadCount();

    explicit WorkerPool(std::size_t threadCount = defaultThreadCount());
    // Cancels the tokens of running and queued jobs, drops the queued ones (on this thread)
    // except those posted to finish, and returns once every thread has ended. Jobs posted
    // meanwhile are cancelled and dropped at once.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs job on a pool thread. token is cancelled when the pool ends, so a job that may
    // wait long must end once it is. The job runs even if token is cancelled before it
    // starts: whether it then has anything to do is its own business.
    void post(std::function<void()> job, CancellationToken token = {});
    // For short work that must be done before the program ends (and ends by itself): never
    // cancelled nor dropped, the pool's end waits for it. Posted while the pool ends, it runs
    // at once on the caller's thread.
    void postToFinish(std::function<void()> job);

    // The pool background work is started on: the one main made current (the program's, the
    // test run's), or else one made on first use that is joined when the process exits.
    static WorkerPool& current();
    // Makes this the current pool until it is destroyed, then the one before it again.
    void makeCurrent();

    // On a pool thread, a token cancelled when that pool ends; none elsewhere. For waits deep
    // below a job that take no token of their own (a keyring prompt) and must not hold up the
    // program's end.
    static std::optional<CancellationToken> endOfCallingPool();

  private:
    struct Job {
        std::function<void()> work;
        std::optional<CancellationToken> token;  // none: must finish
    };

    void enqueue(Job job);
    void serve(std::size_t slot);

    const std::size_t threadCount_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::vector<std::thread> threads_;
    // The token of the job each thread is running.
    std::vector<std::optional<CancellationToken>> running_;
    std::size_t idle_ = 0;
    bool ending_ = false;
    CancellationToken end_;
    WorkerPool* previous_ = nullptr;
};

}  // namespace quorvel
