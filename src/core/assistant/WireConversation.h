#pragma once

#include <cstddef>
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
    // Throws JSONError when one of the messages cannot be written.
    explicit WireConversation(const std::vector<AgentMessage>& messages);

    // Appends the message as JSON; false, and nothing appended, when it cannot be written
    // (text that is not UTF-8). The conversation stays as it was, so a later request is not
    // kept from being written by it.
    [[nodiscard]] bool append(const AgentMessage& message);
    void clear();
    std::size_t size() const { return count_; }

    // The messages as one JSON array.
    std::string json() const;

  private:
    void add(std::string text);

    // The messages' JSON texts, separated by commas.
    std::string joined_;
    std::size_t count_ = 0;
};

}  // namespace quorvel
