#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "platform/UserDefaults.h"

namespace quorvel {

// One model of the AI service's list.
struct ClaudeModel {
    std::string id;
    std::string displayName;
    std::optional<std::int64_t> maxInputTokens;
    std::optional<std::int64_t> maxTokens;

    friend bool operator==(const ClaudeModel&, const ClaudeModel&) = default;
};

// The service's model list: fetched page by page, the last good list kept in the user
// defaults, a short built-in list when nothing usable is kept.
namespace ClaudeModels {

inline constexpr const char* kCacheKey = "claudeModelCache";
inline constexpr const char* kCacheDateKey = "claudeModelCacheDate";
inline constexpr int kMaxPages = 5;
inline constexpr int kPageSize = 100;
inline constexpr std::chrono::seconds kIdleTimeout{30};

// A listing the service answered with a status other than 200; what() is the user text.
class FetchError : public std::runtime_error {
  public:
    explicit FetchError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
    std::string errorDescription() const { return what(); }
};

const std::vector<ClaudeModel>& builtInModels();

// Blocks; call it off the main thread. The models of at most five pages in the service's
// order. Throws FetchError, HTTPError (refused or failed transfer), JSONError (a page that
// does not read) or CancelledError; a failure on any page drops the earlier pages too.
std::vector<ClaudeModel> fetch(const std::string& apiKey, const std::string& workspaceID,
                               const CancellationToken& cancel);

// The saved list, or the built-in one when none is saved or it does not read or is empty.
std::vector<ClaudeModel> cachedModels(const UserDefaults& defaults);
std::optional<UserDefaults::Date> cacheDate(const UserDefaults& defaults);
// Saves a non-empty list and the current time; an empty list leaves everything as it was.
void saveCache(const std::vector<ClaudeModel>& models, UserDefaults& defaults);

}  // namespace ClaudeModels

}  // namespace quorvel
