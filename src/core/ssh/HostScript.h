#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// One value a host script takes: a shell variable (quorvel_…) set before the program runs.
struct ScriptValue {
    std::string_view name;
    std::string value;
};

// A host script (HostScripts.h, from a .sh file beside the C++ that sends it) with the values it
// takes set by one line ahead of it, and its positional arguments, when it takes some, by a
// `set --` line after that: each value quoted as one word, so that whatever it holds reaches
// the script as it is.
std::string hostScript(std::string_view program, const std::vector<ScriptValue>& values,
                       const std::vector<std::string>& arguments = {});

}  // namespace quorvel
