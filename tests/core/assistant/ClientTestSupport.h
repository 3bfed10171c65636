#pragma once

#include <exception>
#include <functional>
#include <string>

#include "core/store/APIKeyStore.h"

namespace quorvel::test {

// The user text of what action throws, or "(no error)".
inline std::string errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

// An API key in the test keyring for as long as the object lives.
class StoredAPIKey {
  public:
    explicit StoredAPIKey(const std::string& key) { saveAPIKey(key); }
    ~StoredAPIKey() { deleteAPIKey(); }
    StoredAPIKey(const StoredAPIKey&) = delete;
    StoredAPIKey& operator=(const StoredAPIKey&) = delete;
};

}  // namespace quorvel::test
