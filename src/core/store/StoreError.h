#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// A failure to open, upgrade or write the data store; what() is the user-facing description.
class StoreError : public std::runtime_error {
  public:
    explicit StoreError(const std::string& description, bool busy = false)
        : std::runtime_error(description), busy_(busy) {}
    std::string description() const { return what(); }
    // Another program holds the file for now; the same write may succeed a moment later.
    bool isBusy() const { return busy_; }

  private:
    bool busy_;
};

}  // namespace quorvel
