#pragma once

#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include "base/CancellationToken.h"
#include "base/MainExecutor.h"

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
    // Lets the work run to its end without keeping a handle on it.
    void detach() { active_ = false; }
    bool isActive() const { return active_ && !token_.isCancelled(); }
    const CancellationToken& token() const { return token_; }

private:
    CancellationToken token_;
    bool active_ = false;
};

// Runs work(token) on a worker thread, then onDone(result) on the main thread unless the
// task was cancelled meanwhile. An exception thrown by work reaches onError instead.
template <class T>
Task runInBackground(std::function<T(const CancellationToken&)> work,
                     std::function<void(T)> onDone,
                     std::function<void(std::exception_ptr)> onError = {}) {
    CancellationToken token;
    std::thread([token, work = std::move(work), onDone = std::move(onDone),
                 onError = std::move(onError)]() mutable {
        try {
            T result = work(token);
            MainExecutor::post([token, onDone = std::move(onDone),
                                result = std::move(result)]() mutable {
                if (!token.isCancelled()) onDone(std::move(result));
            });
        } catch (...) {
            auto error = std::current_exception();
            MainExecutor::post([token, onError = std::move(onError), error] {
                if (!token.isCancelled() && onError) onError(error);
            });
        }
    }).detach();
    return Task(token);
}

}  // namespace quorvel
