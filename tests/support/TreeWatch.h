#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "base/CancellationToken.h"
#include "support/WaitLimit.h"

namespace quorvel::test {

// Changes under a folder of this computer (the test server's files are local too): items
// made, written, moved or removed in it or in any folder below it, also in folders made after
// the watch began. A wait checks its condition at once and again after each change, so it
// needs no pause between looks.
class TreeWatch {
  public:
    explicit TreeWatch(const std::filesystem::path& root);
    ~TreeWatch();
    TreeWatch(const TreeWatch&) = delete;
    TreeWatch& operator=(const TreeWatch&) = delete;

    // Waits until holds() is true; false when limit passed first.
    bool waitUntil(const std::function<bool()>& holds,
                   std::chrono::milliseconds limit = kWaitLimit);
    // The same while the main loop runs: its work, and each change, make it check again.
    bool runMainLoopUntil(const std::function<bool()>& holds,
                          std::chrono::milliseconds limit = kWaitLimit);
    // From any thread: makes a wait check its condition again (for a change elsewhere, such as
    // a thread that ended).
    void wake();

  private:
    void watch(const std::filesystem::path& folder);
    void drain();

    int events_ = -1;
    int wakeUp_ = -1;
    std::map<int, std::filesystem::path> folders_;
};

// Cancels token once path exists (a mark the command under test leaves when it has started),
// or when the wait's limit has passed. The watch begins before this returns.
std::jthread cancelOnceExists(const CancellationToken& token, const std::filesystem::path& path);

}  // namespace quorvel::test
