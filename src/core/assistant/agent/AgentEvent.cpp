/*
 * Builds transcript entries. Text kinds get a fresh UUID as id, while a tool entry carries its
 * run, leaves id empty and takes its identity from the run.
 */
#include "core/assistant/agent/AgentEvent.h"

#include "core/util/RandomUUID.h"

namespace quorvel {

AgentEvent AgentEvent::tool(std::shared_ptr<ToolRun> run) {
    AgentEvent event;
    event.kind = Kind::tool;
    event.run = std::move(run);
    return event;
}

AgentEvent AgentEvent::textEvent(Kind kind, std::string text) {
    AgentEvent event;
    event.kind = kind;
    event.id = randomUUID();
    event.text = std::move(text);
    return event;
}

}  // namespace quorvel
