#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::test {

// Changes this process's environment and puts every variable it touched back as it was when
// it goes out of scope, so a failing test leaves nothing behind for the next one.
class ScopedEnvironment {
  public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

  private:
    void remember(const std::string& name);

    // The first value each variable had, unset as nullopt; restored in reverse order.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace quorvel::test
