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

    // A body for a stand-in of program that hangs, its process number in hungFile, when its
    // arguments match the case pattern hangOn and not the pattern runOn, and runs the real
    // program (in /bin) otherwise.
    static std::string hangingBody(const std::string& program, const std::string& runOn,
                                   const std::string& hangOn,
                                   const std::filesystem::path& hungFile);
    // A body for a stand-in of program that runs the real one and then, when its last
    // argument matches the case pattern, leaves the file marker and pauses a few seconds: a
    // slow step at that moment.
    static std::string pausingBody(const std::string& program, const std::string& pattern,
                                   const std::filesystem::path& marker);
    // The same, held instead until the file release exists (for at most five minutes): the
    // host stopped at that moment for as long as the test needs.
    static std::string heldBody(const std::string& program, const std::string& pattern,
                                const std::filesystem::path& marker,
                                const std::filesystem::path& release);
    // A body for a stand-in of ls: the folder listing first asks ls whether it escapes names
    // (GNU ls), which the stand-in answers yes at once, then body runs for the listing itself.
    static std::string lsBody(const std::string& body);
    // Whether the process whose number the file holds was started and has ended (a zombie
    // has).
    static bool ended(const std::filesystem::path& pidFile);

  private:
    std::filesystem::path path_;
    std::filesystem::path pidFile_;
};

}  // namespace quorvel::test
