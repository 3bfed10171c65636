#pragma once

#include <memory>
#include <string>

#include "core/assistant/agent/ToolRun.h"

namespace quorvel {

// One transcript entry: a message of the user, the text of one reply, one tool call, a
// notice of the system, or a request that failed.
struct AgentEvent {
    enum class Kind { user, assistant, tool, notice, failure };

    Kind kind = Kind::notice;
    // A fresh UUID for the text kinds; empty for tool.
    std::string id;
    std::string text;
    // Only for tool.
    std::shared_ptr<ToolRun> run;

    static AgentEvent user(std::string text) { return textEvent(Kind::user, std::move(text)); }
    static AgentEvent assistant(std::string text) {
        return textEvent(Kind::assistant, std::move(text));
    }
    static AgentEvent notice(std::string text) { return textEvent(Kind::notice, std::move(text)); }
    static AgentEvent failure(std::string text) {
        return textEvent(Kind::failure, std::move(text));
    }
    static AgentEvent tool(std::shared_ptr<ToolRun> run);

    // The UUID of a text event, the tool run's id for a tool event.
    const std::string& identity() const { return run ? run->id() : id; }

  private:
    static AgentEvent textEvent(Kind kind, std::string text);
};

}  // namespace quorvel
