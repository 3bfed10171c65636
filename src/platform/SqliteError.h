#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace quorvel {

// A failed SQLite call; what() is SQLite's own message.
class SqliteError : public std::runtime_error {
  public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }
    // The file is locked by another connection for now; trying again later may succeed.
    bool isBusy() const {
        const int primary = code_ & 0xFF;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    }

  private:
    int code_;
};

}  // namespace quorvel
