/*
 * Reads the two parts of a reply turn that callers act on: its joined text and its tool calls,
 * both in block order.
 */
#include "core/assistant/AgentTurn.h"

namespace quorvel {

std::string AgentTurn::text() const {
    std::string joined;
    for (const auto& block : content) {
        auto text = std::get_if<AgentContentBlock::Text>(&block.value);
        // Skipping empty blocks keeps doubled or leading line breaks out of the joined text.
        if (!text || text->text.empty()) continue;
        if (!joined.empty()) joined += '\n';
        joined += text->text;
    }
    return joined;
}

std::vector<AgentContentBlock::ToolUse> AgentTurn::toolUses() const {
    std::vector<AgentContentBlock::ToolUse> uses;
    for (const auto& block : content)
        if (auto use = std::get_if<AgentContentBlock::ToolUse>(&block.value)) uses.push_back(*use);
    return uses;
}

}  // namespace quorvel
