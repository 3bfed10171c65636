/*
 * Keeps the usable key under a mutex; require() reads the keyring unlocked, so forget() never
 * waits for it.
 */
#include "core/assistant/APIKeyCache.h"

#include "core/assistant/ClaudeAPI.h"
#include "core/store/APIKeyStore.h"

namespace quorvel {

APIKeyCache::APIKeyCache(Read read) : read_(std::move(read)) {
    if (!read_) read_ = [] { return readAPIKey(kAPIKeyAccount); };
}

std::string APIKeyCache::require() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (key_) return *key_;
        generation = generation_;
    }
    std::string key = ClaudeAPI::usableAPIKey(read_());
    std::lock_guard lock(mutex_);
    // If a forget() ran during the read, it raised generation_, so this caller still gets the key
    // but it is not cached.
    if (generation == generation_) key_ = key;
    return key;
}

void APIKeyCache::forget() {
    std::lock_guard lock(mutex_);
    key_.reset();
    ++generation_;
}

}  // namespace quorvel
