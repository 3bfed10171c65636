#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "support/SshdFixture.h"

namespace quorvel::test {

// A stand-in for one of the host's programs, first on the PATH of the test server's
// sessions, removed again however the test ends. The script writes its process number to a
// file before its body runs.
class HostProgram {
  public:
    HostProgram(SshdFixture& sshd, const std::string& name, const std::string& body);
    ~HostProgram();
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    // The stand-in was started.
    bool ran() const;
    // The stand-in was started and is no longer running.
    bool ranAndEnded() const;
    // Waits for the stand-in, which must have started, to end: true once it has, false when
    // limit came first.
    bool endsWithin(std::chrono::milliseconds limit) const;

  private:
    std::filesystem::path path_;
    std::filesystem::path pidFile_;
};

}  // namespace quorvel::test
