/*
 * Keeps the conversation's messages as comma-separated JSON texts, so each message is serialized
 * once and json() only wraps the stored text in brackets. The constructor lets JSONError escape,
 * while append catches it and leaves the stored text untouched.
 */
#include "core/assistant/WireConversation.h"

namespace quorvel {

WireConversation::WireConversation(const std::vector<AgentMessage>& messages) {
    for (const auto& message : messages) add(message.toJSON().dump());
}

bool WireConversation::append(const AgentMessage& message) {
    std::string text;
    try {
        text = message.toJSON().dump();
    } catch (const JSONError&) {
        return false;
    }
    add(std::move(text));
    return true;
}

void WireConversation::add(std::string text) {
    // The comma goes only between entries, so an empty conversation yields "[]".
    if (!joined_.empty()) joined_ += ',';
    joined_ += text;
    ++count_;
}

void WireConversation::clear() {
    joined_.clear();
    count_ = 0;
}

std::string WireConversation::json() const {
    std::string array;
    array.reserve(joined_.size() + 2);
    array += '[';
    array += joined_;
    array += ']';
    return array;
}

}  // namespace quorvel
