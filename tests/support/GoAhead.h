#pragma once

#include <filesystem>

#include "platform/FileDescriptor.h"

namespace quorvel::test {

// A named pipe that a shell command waits on (`read -r _ < PATH`) until the test lets it go on,
// once what the command waits for has happened. The test holds the pipe open from the start,
// so the word it sends waits there for a command that opens the pipe later.
class GoAhead {
  public:
    explicit GoAhead(std::filesystem::path path);
    ~GoAhead();
    GoAhead(const GoAhead&) = delete;
    GoAhead& operator=(const GoAhead&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // From any thread.
    void send();

  private:
    std::filesystem::path path_;
    FileDescriptor pipe_;
};

}  // namespace quorvel::test
