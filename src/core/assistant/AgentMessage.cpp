/*
 * Converts conversation messages and their content blocks to and from the service's JSON, and
 * escapes invalid UTF-8 in them. fromJSON checks the members of each known block type and throws
 * JSONError with a translated text naming the fault. Unknown types are kept whole as Passthrough.
 * withInvalidBytesEscaped rebuilds a message block by block, passing every string through
 * Utf8Text's escaper, including object keys and strings nested in tool input.
 */
#include "core/assistant/AgentMessage.h"

#include "base/Translation.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

namespace {

// Only presence is checked, so a value of any kind, null included, passes; tool_use input relies
// on this.
const JSONValue& required(const JSONValue& object, const char* key) {
    auto value = object.member(key);
    if (!value) throw JSONError(compose(_("A content block lacks its \"%1\"."), {key}));
    return *value;
}

// Throws when the member is missing or holds anything but a string, a number or null included.
std::string requiredString(const JSONValue& object, const char* key) {
    auto text = required(object, key).stringValue();
    if (!text) throw JSONError(compose(_("A content block's \"%1\" is not text."), {key}));
    return *text;
}

// An optional member that is missing or null reads as absent; any other kind is an error.
const JSONValue* optionalMember(const JSONValue& object, const char* key) {
    auto value = object.member(key);
    // The result points into object and lives only as long as it does; callers test its kind
    // themselves.
    return value && !value->isNull() ? value : nullptr;
}

std::string escaped(const std::string& text) { return Utf8Text::escapedInvalidBytes(text); }

// Recurses through arrays and objects, keeping their order and escaping strings and keys; numbers,
// Booleans and null come back unchanged.
JSONValue withEscapedStrings(const JSONValue& value) {
    if (auto text = value.stringValue()) return escaped(*text);
    if (auto array = value.arrayValue()) {
        JSONValue::Array elements;
        elements.reserve(array->size());
        for (const auto& element : *array) elements.push_back(withEscapedStrings(element));
        return elements;
    }
    if (auto object = value.objectValue()) {
        JSONValue::Object members;
        members.reserve(object->size());
        for (const auto& [key, member] : *object)
            members.emplace_back(escaped(key), withEscapedStrings(member));
        return JSONValue(std::move(members));
    }
    return value;
}

}  // namespace

JSONValue AgentContentBlock::toJSON() const {
    // One overload per variant alternative; std::visit requires all of them, so a new block kind
    // will not compile until it gets one here.
    struct Encoder {
        JSONValue operator()(const Text& block) const {
            return JSONValue::object({{"type", "text"}, {"text", block.text}});
        }
        JSONValue operator()(const ToolUse& block) const {
            return JSONValue::object({{"type", "tool_use"},
                                      {"id", block.id},
                                      {"name", block.name},
                                      {"input", block.input}});
        }
        JSONValue operator()(const ToolResult& block) const {
            return JSONValue::object({{"type", "tool_result"},
                                      {"tool_use_id", block.toolUseID},
                                      {"content", block.content},
                                      {"is_error", block.isError}});
        }
        // Returned as it was read, with its own "type" included and nothing added.
        JSONValue operator()(const Passthrough& block) const { return block.block; }
    };
    return std::visit(Encoder{}, value);
}

AgentContentBlock AgentContentBlock::fromJSON(const JSONValue& json) {
    if (!json.objectValue()) throw JSONError(_("A content block is not a JSON object."));
    // The type picks the branch: {"type":"image",…} falls through to Passthrough, while
    // {"type":"text"} without "text" throws.
    const std::string type = requiredString(json, "type");
    if (type == "text") return text(requiredString(json, "text"));
    if (type == "tool_use")
        return toolUse(requiredString(json, "id"), requiredString(json, "name"),
                       required(json, "input"));
    if (type == "tool_result") {
        // Missing or null content and is_error read as empty text and false; present with another
        // kind, they throw.
        std::string content;
        if (auto member = optionalMember(json, "content")) {
            if (!member->stringValue()) throw JSONError(_("A tool result's content is not text."));
            content = *member->stringValue();
        }
        bool isError = false;
        if (auto member = optionalMember(json, "is_error")) {
            if (!member->boolValue())
                throw JSONError(_("A tool result's is_error is not a Boolean."));
            isError = *member->boolValue();
        }
        return toolResult(requiredString(json, "tool_use_id"), std::move(content), isError);
    }
    return passthrough(json);
}

JSONValue AgentMessage::toJSON() const {
    JSONValue::Array blocks;
    blocks.reserve(content.size());
    // Blocks keep their order, and strings are written as held; withInvalidBytesEscaped is what
    // makes them valid UTF-8.
    for (const auto& block : content) blocks.push_back(block.toJSON());
    return JSONValue::object({{"role", role}, {"content", std::move(blocks)}});
}

AgentMessage AgentMessage::fromJSON(const JSONValue& json) {
    if (!json.objectValue()) throw JSONError(_("A message is not a JSON object."));
    auto role = json.member("role");
    auto blocks = json.member("content");
    // Role must be a string and content an array; an empty array is accepted and gives a message
    // with no blocks.
    if (!role || !role->stringValue()) throw JSONError(_("A message lacks its role."));
    if (!blocks || !blocks->arrayValue()) throw JSONError(_("A message lacks its content."));
    AgentMessage message{*role->stringValue(), {}};
    // The first bad block throws, and the whole message is lost.
    for (const auto& block : *blocks->arrayValue())
        message.content.push_back(AgentContentBlock::fromJSON(block));
    return message;
}

AgentMessage AgentMessage::withInvalidBytesEscaped() const {
    // Each block is built anew through the factories, leaving this message untouched; isError is
    // copied as it is.
    struct Escaper {
        AgentContentBlock operator()(const AgentContentBlock::Text& block) const {
            return AgentContentBlock::text(escaped(block.text));
        }
        AgentContentBlock operator()(const AgentContentBlock::ToolUse& block) const {
            return AgentContentBlock::toolUse(escaped(block.id), escaped(block.name),
                                              withEscapedStrings(block.input));
        }
        AgentContentBlock operator()(const AgentContentBlock::ToolResult& block) const {
            return AgentContentBlock::toolResult(escaped(block.toolUseID), escaped(block.content),
                                                 block.isError);
        }
        AgentContentBlock operator()(const AgentContentBlock::Passthrough& block) const {
            return AgentContentBlock::passthrough(withEscapedStrings(block.block));
        }
    };
    AgentMessage message{escaped(role), {}};
    message.content.reserve(content.size());
    for (const auto& block : content) message.content.push_back(std::visit(Escaper{}, block.value));
    return message;
}

}  // namespace quorvel
