#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// A failure the file browser shows as it stands: what() is the user-facing text.
class ListingError : public std::runtime_error {
  public:
    explicit ListingError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
};

}  // namespace quorvel
