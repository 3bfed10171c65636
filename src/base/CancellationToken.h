#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace quorvel {

// Shared cancellation flag of one task. Copies share the same state.
class CancellationToken {
  public:
    CancellationToken();

    // Marks the task cancelled and runs the registered callbacks once, on the calling thread.
    void cancel() const;
    bool isCancelled() const;

    // fn runs once when the token is cancelled, or at once if it already is.
    // The returned id removes it again with removeOnCancel.
    std::size_t onCancel(std::function<void()> fn) const;
    void removeOnCancel(std::size_t id) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quorvel
