#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/assistant/JSONValue.h"

namespace quorvel {

// One content block of a conversation message.
struct AgentContentBlock {
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct ToolUse {
        std::string id;
        std::string name;
        JSONValue input;
        friend bool operator==(const ToolUse&, const ToolUse&) = default;
    };
    struct ToolResult {
        std::string toolUseID;
        std::string content;
        bool isError = false;
        friend bool operator==(const ToolResult&, const ToolResult&) = default;
    };
    // A block of a kind the program does not model, held whole (its "type" included) so that
    // it goes back to the service unchanged.
    struct Passthrough {
        JSONValue block;
        friend bool operator==(const Passthrough&, const Passthrough&) = default;
    };

    std::variant<Text, ToolUse, ToolResult, Passthrough> value;

    static AgentContentBlock text(std::string text) { return {Text{std::move(text)}}; }
    static AgentContentBlock toolUse(std::string id, std::string name, JSONValue input) {
        return {ToolUse{std::move(id), std::move(name), std::move(input)}};
    }
    static AgentContentBlock toolResult(std::string toolUseID, std::string content, bool isError) {
        return {ToolResult{std::move(toolUseID), std::move(content), isError}};
    }
    static AgentContentBlock passthrough(JSONValue block) {
        return {Passthrough{std::move(block)}};
    }

    // The wire form: {"type":"text","text":…}, {"type":"tool_use","id","name","input"},
    // {"type":"tool_result","tool_use_id","content","is_error"}, or the passthrough block.
    JSONValue toJSON() const;
    // Throws JSONError for a block without a string "type", or a known type whose required
    // members are missing or of the wrong kind; unknown types become Passthrough.
    static AgentContentBlock fromJSON(const JSONValue& json);

    friend bool operator==(const AgentContentBlock&, const AgentContentBlock&) = default;
};

// One message of the agent's conversation: role "user" or "assistant" and its blocks.
struct AgentMessage {
    std::string role;
    std::vector<AgentContentBlock> content;

    // {"role":…,"content":[…]}
    JSONValue toJSON() const;
    // The message with each byte of its texts that is not UTF-8 escaped as \xNN, so that it can
    // be written as JSON whatever a tool gave.
    AgentMessage withInvalidBytesEscaped() const;
    // Both members are required; throws JSONError otherwise.
    static AgentMessage fromJSON(const JSONValue& json);

    friend bool operator==(const AgentMessage&, const AgentMessage&) = default;
};

}  // namespace quorvel
