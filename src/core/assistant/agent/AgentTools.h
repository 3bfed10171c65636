#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/assistant/JSONValue.h"

namespace quorvel {

// The most read_file reads of a file, and what its description promises.
inline constexpr std::int64_t kReadFileByteLimit = 60000;

// One tool definition: name, description and an object input schema with the given
// properties (name to schema) and required names.
JSONValue toolDefinition(const std::string& name, const std::string& description,
                         const JSONValue::Object& properties,
                         const std::vector<std::string>& required);

// The agent's five tools in the order the model is shown them: list_hosts, run_command,
// write_file, read_file, run_in_terminal.
std::vector<JSONValue> agentTools();

}  // namespace quorvel
