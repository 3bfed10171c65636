#pragma once

namespace quorvel::AgentToolName {

// The names of the agent's tools, as the model calls them.
inline constexpr const char* kListHosts = "list_hosts";
inline constexpr const char* kRunCommand = "run_command";
inline constexpr const char* kWriteFile = "write_file";
inline constexpr const char* kReadFile = "read_file";
inline constexpr const char* kRunInTerminal = "run_in_terminal";

}  // namespace quorvel::AgentToolName
