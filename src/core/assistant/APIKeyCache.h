#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quorvel {

// The stored API key of one conversation, read from the keyring by its first request and
// kept until it may have changed: the settings stored or removed a key, or the service
// refused it. A read over D-Bus for every request of a busy conversation cost more than the
// rest of the step on this side. Requests read it from worker threads; forget() comes from
// the main thread and never waits for a read under way.
class APIKeyCache {
  public:
    using Read = std::function<std::optional<std::string>()>;

    // read blocks; by default it is the program's keychain item.
    explicit APIKeyCache(Read read = {});

    // The key without blanks around it. Throws AssistantError::missingAPIKey when none is
    // stored or it is empty; a failure of the keyring passes through and is not kept.
    std::string require();
    // The next require() reads the keyring again.
    void forget();

  private:
    Read read_;
    std::mutex mutex_;
    std::optional<std::string> key_;
    // Counts forget() calls, so a read that one overtook is not kept.
    std::uint64_t generation_ = 0;
};

}  // namespace quorvel
