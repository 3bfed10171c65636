#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

struct LinkedHost;

// What a link from outside may carry. Its text ends up in alerts, the store and the
// sidebar, so it is bounded before any of it is laid out, and a saved host's name can't
// hide what it really is.
class LinkLimits {
  public:
    static constexpr std::size_t kMaxLinkBytes = 8 * 1024;
    static constexpr std::size_t kMaxNameBytes = 255;  // host, user and label each

    // Why the link can't be used as it is: a short text that quotes none of it; absent when
    // it is within bounds.
    static std::optional<std::string> linkProblem(std::string_view url);
    static std::optional<std::string> hostProblem(const LinkedHost& link);

    // The label without control characters, line breaks and bidirectional embeddings,
    // overrides and isolates, which could make a saved host look like another.
    static std::string cleanedLabel(std::string_view label);
};

}  // namespace quorvel
