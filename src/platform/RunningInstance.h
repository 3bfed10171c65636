#pragma once

#include <optional>

namespace quorvel {

// The program's one instance per session. A second launch hands its command line (links,
// or a plain start that asks for a new window) to the instance that runs, before it starts
// the toolkit or opens the store: the running one does all of that already.
class RunningInstance {
  public:
    static constexpr const char* kApplicationID = "com.dravo.quorvel";

    // The exit status of the launch handed over, or nothing when no instance runs and this
    // process is to be the one.
    static std::optional<int> forward(int argc, char** argv);
};

}  // namespace quorvel
