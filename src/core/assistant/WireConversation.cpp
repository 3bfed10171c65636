#include "core/assistant/WireConversation.h"

namespace quorvel {

WireConversation::WireConversation(const std::vector<AgentMessage>& messages) {
    for (const auto& message : messages) append(message);
}

void WireConversation::append(const AgentMessage& message) {
    ++count_;
    if (failure_) return;
    try {
        std::string text = message.toJSON().dump();
        if (!joined_.empty()) joined_ += ',';
        joined_ += text;
    } catch (const JSONError& error) {
        failure_ = error.what();
    }
}

void WireConversation::clear() {
    joined_.clear();
    count_ = 0;
    failure_.reset();
}

std::string WireConversation::json() const {
    if (failure_) throw JSONError(*failure_);
    std::string array;
    array.reserve(joined_.size() + 2);
    array += '[';
    array += joined_;
    array += ']';
    return array;
}

}  // namespace quorvel
