#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

// The size state of one folder.
class DirectorySize {
  public:
    enum class State { measured, pending, unavailable };

    static DirectorySize measured(std::int64_t bytes, bool complete) {
        return DirectorySize(State::measured, bytes, complete);
    }
    static DirectorySize pending() { return DirectorySize(State::pending, 0, false); }
    static DirectorySize unavailable() { return DirectorySize(State::unavailable, 0, false); }

    State state() const { return state_; }
    bool isMeasured() const { return state_ == State::measured; }
    bool isPending() const { return state_ == State::pending; }
    // The disk usage counted; a lower bound when not complete (du could not read it all).
    std::int64_t bytes() const { return bytes_; }
    bool complete() const { return complete_; }

    // "…" while pending, "–" when unavailable, the byte count (after "≥ " when incomplete).
    std::string label() const;

    bool operator==(const DirectorySize&) const = default;

  private:
    DirectorySize(State state, std::int64_t bytes, bool complete)
        : state_(state), bytes_(bytes), complete_(complete) {}
    State state_;
    std::int64_t bytes_;
    bool complete_;
};

}  // namespace quorvel
