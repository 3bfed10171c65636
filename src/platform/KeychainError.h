#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

// A keychain call that could not be carried out. what() is the user-facing message; it
// never holds a secret.
class KeychainError : public std::runtime_error {
  public:
    enum class Kind {
        unavailable,  // no Secret Service answers
        locked,       // the collection stayed locked (the unlock was refused or dismissed)
        failed,       // the service answered with an error
    };

    KeychainError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind) {}

    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

}  // namespace quorvel
