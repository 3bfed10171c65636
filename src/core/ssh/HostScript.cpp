/*
 * Joins name=value assignments on one line, then an optional "set --" line of arguments, then the
 * program text, quoting each value and argument through ShellQuoting::singleQuoted. Values a and b
 * with one argument give "a=… b=…", "set -- …", then the program.
 */
#include "core/ssh/HostScript.h"

#include "core/ssh/ShellQuoting.h"

namespace quorvel {

std::string hostScript(std::string_view program, const std::vector<ScriptValue>& values,
                       const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& [name, value] : values) {
        if (!text.empty()) text += " ";
        text.append(name).append("=").append(ShellQuoting::singleQuoted(value));
    }
    if (!text.empty()) text += "\n";
    if (!arguments.empty()) {
        text += "set --";
        for (const auto& argument : arguments)
            text.append(" ").append(ShellQuoting::singleQuoted(argument));
        text += "\n";
    }
    return text.append(program);
}

}  // namespace quorvel
