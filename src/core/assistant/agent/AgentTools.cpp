/*
 * Builds the JSON tool definitions the model is given, where every input property is a plain
 * string. toolDefinition wraps a name, a description and its properties in an object input schema.
 * agentTools assembles the five tools through it, and one shared optional host property is added
 * to the four tools that act on a host.
 */
#include "core/assistant/agent/AgentTools.h"

#include "core/assistant/agent/AgentToolName.h"

namespace quorvel {

namespace {

// Every tool input is typed as a string, so each property schema holds only a type and a
// description.
JSONValue stringProperty(const std::string& description) {
    return JSONValue::object({{"type", "string"}, {"description", description}});
}

// Pairs a property name with its string schema, ready to go straight into a JSONValue::Object
// list.
JSONValue::Member property(const std::string& name, const std::string& description) {
    return {name, stringProperty(description)};
}

}  // namespace

// The result has the shape {name, description, input_schema: {type: "object", properties,
// required}}.
JSONValue toolDefinition(const std::string& name, const std::string& description,
                         const JSONValue::Object& properties,
                         const std::vector<std::string>& required) {
    // Keeps the order of the required names; with none, "required" is still written, as an empty
    // array.
    JSONValue::Array requiredNames;
    for (const auto& item : required) requiredNames.emplace_back(item);
    JSONValue schema = JSONValue::object({{"type", "object"},
                                          {"properties", JSONValue(properties)},
                                          {"required", JSONValue(std::move(requiredNames))}});
    return JSONValue::object(
        {{"name", name}, {"description", description}, {"input_schema", std::move(schema)}});
}

std::vector<JSONValue> agentTools() {
    using namespace AgentToolName;
    // Built once and appended last to run_command, write_file, read_file and run_in_terminal. It
    // appears in no required list, so the model may leave it out and the panel's own host is
    // meant.
    const JSONValue::Member host = property(
        "host",
        "Which host to run this on: one of the names listed under \"Hosts you can reach\". Omit "
        "it for the host this panel belongs to.");
    // Copied into std::string so that "+" can join them to string literals, since two const char*
    // cannot be added together.
    const std::string runCommand = kRunCommand;
    const std::string runInTerminal = kRunInTerminal;
    // list_hosts gets {} and {}, which gives an empty properties object and an empty required
    // array.
    return {
        toolDefinition(kListHosts,
                       "List the hosts you can currently reach: this computer plus every host "
                       "with an open session, with each one's working directory. Use it when the "
                       "user says \"all hosts\", \"the other host\", or names a host you have "
                       "not seen yet.",
                       {}, {}),
        toolDefinition(
            kRunCommand,
            "Run a shell command on a host and get back its exit status, stdout and stderr. Runs "
            "in a non-interactive shell with no tty, separate from the user's visible terminal "
            "session: it shares no aliases, shell functions or exported variables with it, and "
            "nothing that prompts for input will work. Use `sudo -n` for privileged commands; "
            "if that reports that a password is required, use " +
                runInTerminal +
                " instead. Prefer this tool for everything else \u2014 it is the only way you "
                "see real output.",
            {property("command", "The shell command to run. May be a pipeline or && chain."),
             property("explanation",
                      "One short sentence on why you are running this, shown to the user in the "
                      "approval prompt."),
             host},
            {"command", "explanation"}),
        toolDefinition(
            kWriteFile,
            "Write a complete file on a host, creating parent directories. Use this for config "
            "files and scripts instead of heredocs \u2014 the contents are transported safely, "
            "so quotes, newlines and $ need no escaping. Read an existing file first and "
            "preserve what you are not deliberately changing; back up config files you replace.",
            {property("path", "Absolute path of the file to write."),
             property("contents", "The complete new contents of the file."),
             property("explanation",
                      "One short sentence on what this file is for, shown to the user in the "
                      "approval prompt."),
             host},
            {"path", "contents", "explanation"}),
        toolDefinition(
            kReadFile,
            "Read a file on a host (first " + std::to_string(kReadFileByteLimit) + " bytes).",
            {property("path", "Absolute path of the file to read."), host}, {"path"}),
        toolDefinition(
            kRunInTerminal,
            "Type a command into a host's visible terminal session and press Return. Use this "
            "only when " +
                runCommand +
                " cannot work: sudo that needs a password typed, interactive prompts, curses "
                "programs, or something long-running the user should watch. You do NOT get the "
                "output back \u2014 the user sees it. Say what you expect and ask them to tell "
                "you what happened.",
            {property("command", "The command to type into the terminal."),
             property("explanation",
                      "One short sentence on why this needs the interactive terminal."),
             host},
            {"command", "explanation"}),
    };
}

}  // namespace quorvel
