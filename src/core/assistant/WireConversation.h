#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/assistant/AgentMessage.h"

namespace quorvel {

// The conversation's messages in their wire form, each written once as it is appended: every
// request carries the whole conversation, and writing it all again made each step of a long
// conversation slower than the one before.
class WireConversation {
  public:
    WireConversation() = default;
    explicit WireConversation(const std::vector<AgentMessage>& messages);

    // A message that cannot be written (text that is not UTF-8) is kept as that failure,
    // which every later request then reports, as writing the conversation anew would.
    void append(const AgentMessage& message);
    void clear();
    std::size_t size() const { return count_; }

    // The messages as one JSON array. Throws JSONError when one of them could not be written.
    std::string json() const;

  private:
    // The messages' JSON texts, separated by commas.
    std::string joined_;
    std::size_t count_ = 0;
    std::optional<std::string> failure_;
};

}  // namespace quorvel
