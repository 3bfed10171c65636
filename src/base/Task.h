#pragma once

#include <exception>
#include <functional>
#include <utility>

#include "base/CancellationToken.h"
#include "base/MainExecutor.h"
#include "base/WorkerPool.h"

namespace quorvel {

// The owner's handle on one piece of background work. Destroying or cancelling it
// guarantees that nothing more is delivered to the owner (deliveries happen on the main
// thread and check the token there, where the handle also lives).
class Task {
  public:
    Task() = default;
    explicit Task(CancellationToken token) : token_(std::move(token)), active_(true) {}
    Task(Task&& other) noexcept
        : token_(std::move(other.token_)), active_(std::exchange(other.active_, false)) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            cancel();
            token_ = std::move(other.token_);
            active_ = std::exchange(other.active_, false);
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancel(); }

    void cancel() {
        if (active_) token_.cancel();
        active_ = false;
    }
    // Lets go of the handle without cancelling: the work runs on and still delivers. For a
    // task that has delivered already (or shares its token with work that goes on), and for
    // work that is to end even when its owner is gone.
    void release() { active_ = false; }
    bool isActive() const { return active_ && !token_.isCancelled(); }
    const CancellationToken& token() const { return token_; }

  private:
    CancellationToken token_;
    bool active_ = false;
};

// Runs work(token) on a pool thread, then onDone(result) on the main thread unless token was
// cancelled meanwhile; work cancelled before it started does not run. An exception thrown by
// work reaches onError instead. For work made of several steps under one token. The answer is
// queued at priority (see MainExecutor).
template <class T>
void runUnderToken(const CancellationToken& token, std::function<T(const CancellationToken&)> work,
                   std::function<void(T)> onDone,
                   std::function<void(std::exception_ptr)> onError = {},
                   WorkerPool& pool = WorkerPool::current(),
                   int priority = MainExecutor::kIdlePriority) {
    pool.post(
        [token, work = std::move(work), onDone = std::move(onDone), onError = std::move(onError),
         priority]() mutable {
            if (token.isCancelled()) {
                // What the answers hold is let go of on the main thread, where it lives.
                MainExecutor::post([onDone = std::move(onDone), onError = std::move(onError)] {});
                return;
            }
            try {
                T result = work(token);
                MainExecutor::post(
                    [token, onDone = std::move(onDone), result = std::move(result)]() mutable {
                        if (!token.isCancelled()) onDone(std::move(result));
                    },
                    priority);
            } catch (...) {
                auto error = std::current_exception();
                MainExecutor::post(
                    [token, onError = std::move(onError), error] {
                        if (!token.isCancelled() && onError) onError(error);
                    },
                    priority);
            }
        },
        token);
}

// runUnderToken under a token of its own, whose handle is returned.
template <class T>
Task runInBackground(std::function<T(const CancellationToken&)> work, std::function<void(T)> onDone,
                     std::function<void(std::exception_ptr)> onError = {},
                     WorkerPool& pool = WorkerPool::current(),
                     int priority = MainExecutor::kIdlePriority) {
    CancellationToken token;
    runUnderToken<T>(token, std::move(work), std::move(onDone), std::move(onError), pool, priority);
    return Task(token);
}

}  // namespace quorvel
