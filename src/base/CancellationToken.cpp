/*
 * A cancellation flag shared by copies through one locked state, with callbacks that cancel runs
 * once. Callbacks are taken out under the lock and run after it is released, so they may call back
 * into the token.
 */
#include "base/CancellationToken.h"

#include <map>
#include <mutex>

namespace quorvel {

struct CancellationToken::State {
    std::mutex mutex;
    bool cancelled = false;
    std::size_t nextId = 1;
    std::map<std::size_t, std::function<void()>> callbacks;
};

CancellationToken::CancellationToken() : state_(std::make_shared<State>()) {}

void CancellationToken::cancel() const {
    std::map<std::size_t, std::function<void()>> toRun;
    {
        std::lock_guard lock(state_->mutex);
        // A second cancel returns here, so each callback runs at most once.
        if (state_->cancelled) return;
        state_->cancelled = true;
        // Swapping empties the stored map, so a later removeOnCancel finds nothing to erase.
        toRun.swap(state_->callbacks);
    }
    for (auto& [id, fn] : toRun) fn();
}

bool CancellationToken::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

std::size_t CancellationToken::onCancel(std::function<void()> fn) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            // Ids start at 1, so the 0 returned below marks a callback that already ran.
            auto id = state_->nextId++;
            state_->callbacks.emplace(id, std::move(fn));
            return id;
        }
    }
    // Runs outside the lock, on the caller's thread, since the token was already cancelled.
    fn();
    return 0;
}

void CancellationToken::removeOnCancel(std::size_t id) const {
    std::lock_guard lock(state_->mutex);
    state_->callbacks.erase(id);
}

}  // namespace quorvel
