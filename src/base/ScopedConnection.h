#pragma once

#include <sigc++/connection.h>

#include <utility>

namespace quorvel {

// A connection to a signal or a main-loop source that ends with its holder, so an observer
// that goes first leaves no slot behind that still points at it. Assigning a new connection
// ends the one held before. Main thread only.
class ScopedConnection {
  public:
    ScopedConnection() = default;
    // Implicit, so that `held_ = signal.connect(...)` reads like a plain connection.
    ScopedConnection(sigc::connection connection) : connection_(std::move(connection)) {}
    ~ScopedConnection() { connection_.disconnect(); }

    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ScopedConnection(ScopedConnection&& other) noexcept
        : connection_(std::exchange(other.connection_, {})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            connection_.disconnect();
            connection_ = std::exchange(other.connection_, {});
        }
        return *this;
    }
    ScopedConnection& operator=(sigc::connection connection) {
        connection_.disconnect();
        connection_ = std::move(connection);
        return *this;
    }

    bool connected() const { return connection_.connected(); }
    void disconnect() { connection_.disconnect(); }

  private:
    sigc::connection connection_;
};

}  // namespace quorvel
