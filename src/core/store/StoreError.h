#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// A failure to open, upgrade or write the data store; what() is the user-facing description.
class StoreError : public std::runtime_error {
  public:
    explicit StoreError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

}  // namespace quorvel
