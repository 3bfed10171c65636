#pragma once

#include <sys/types.h>

#include <vector>

namespace quorvel::test {

// The test server's processes that serve connections, stopped as a stalled network leaves
// them (the listener goes on accepting), and let go again however the test ends.
class StalledServer {
  public:
    explicit StalledServer(pid_t listener);
    ~StalledServer() { resume(); }
    StalledServer(const StalledServer&) = delete;
    StalledServer& operator=(const StalledServer&) = delete;

    void resume();
    bool stalled() const { return !stopped_.empty(); }

  private:
    std::vector<pid_t> stopped_;
};

}  // namespace quorvel::test
