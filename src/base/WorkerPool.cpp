#include "base/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace quorvel {

namespace {

// Set by WorkerPool::makeCurrent. A global because Tasks are started from everywhere,
// including static helpers and models that tests build on their own; see docs/architecture.md.
std::atomic<WorkerPool*> installedPool{nullptr};

// The end_ of the pool the calling thread serves.
thread_local const CancellationToken* servedPoolEnd = nullptr;

}  // namespace

std::size_t WorkerPool::defaultThreadCount() {
    return std::max<std::size_t>(32, 4 * std::size_t{std::thread::hardware_concurrency()});
}

WorkerPool::WorkerPool(std::size_t threadCount)
    : threadCount_(std::max<std::size_t>(1, threadCount)), running_(threadCount_) {
    threads_.reserve(threadCount_);
}

WorkerPool::~WorkerPool() {
    std::vector<CancellationToken> toCancel;
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        for (const auto& token : running_)
            if (token) toCancel.push_back(*token);
        std::deque<Job> kept;
        for (auto& job : queue_) {
            if (job.token) toCancel.push_back(*job.token);
            (job.token ? dropped : kept).push_back(std::move(job));
        }
        queue_ = std::move(kept);
    }
    wake_.notify_all();
    // Outside the lock: a token's callbacks (a child being stopped) and a dropped job's
    // captures may reach back into the pool.
    end_.cancel();
    for (const auto& token : toCancel) token.cancel();
    dropped.clear();
    for (auto& thread : threads_) thread.join();
    auto* self = this;
    installedPool.compare_exchange_strong(self, previous_);
}

void WorkerPool::post(std::function<void()> job, CancellationToken token) {
    enqueue(Job{std::move(job), std::move(token)});
}

void WorkerPool::postToFinish(std::function<void()> job) {
    enqueue(Job{std::move(job), std::nullopt});
}

void WorkerPool::enqueue(Job job) {
    {
        std::unique_lock lock(mutex_);
        if (ending_) {
            lock.unlock();
            if (job.token)
                job.token->cancel();
            else
                job.work();
            return;
        }
        queue_.push_back(std::move(job));
        // Idle threads take queued jobs one each; only a job none will take needs a new one.
        if (queue_.size() > idle_ && threads_.size() < threadCount_) {
            const auto slot = threads_.size();
            threads_.emplace_back([this, slot] { serve(slot); });
        }
    }
    wake_.notify_one();
}

void WorkerPool::serve(std::size_t slot) {
    servedPoolEnd = &end_;
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return !queue_.empty() || ending_; });
        --idle_;
        if (queue_.empty()) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        running_[slot] = job.token;
        lock.unlock();
        job.work();
        job = {};
        lock.lock();
        running_[slot].reset();
    }
}

WorkerPool& WorkerPool::current() {
    if (auto* pool = installedPool.load()) return *pool;
    static WorkerPool firstUse;
    return firstUse;
}

std::optional<CancellationToken> WorkerPool::endOfCallingPool() {
    if (!servedPoolEnd) return std::nullopt;
    return *servedPoolEnd;
}

void WorkerPool::makeCurrent() { previous_ = installedPool.exchange(this); }

}  // namespace quorvel
