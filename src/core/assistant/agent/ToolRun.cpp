/*
 * Stores a tool run's changing fields. Each setter with a signal goes through assign, which writes
 * the value and emits that field's signal only when the value differs; fileContents and directory
 * have no signal and are written every time.
 */
#include "core/assistant/agent/ToolRun.h"

namespace quorvel {

namespace {

template <class T>
void assign(T& field, T value, sigc::signal<void()>& changed) {
    // State compares kind, status and reason, so finished(0) followed by finished(1) still emits.
    if (field == value) return;
    field = std::move(value);
    changed.emit();
}

}  // namespace

ToolRun::ToolRun(std::string id, std::string tool, std::string explanation, std::string command)
    : id_(std::move(id)),
      tool_(std::move(tool)),
      explanation_(std::move(explanation)),
      command_(std::move(command)) {}

void ToolRun::setCommand(std::string value) { assign(command_, std::move(value), commandChanged_); }
void ToolRun::setState(State value) { assign(state_, std::move(value), stateChanged_); }
void ToolRun::setOutput(std::string value) { assign(output_, std::move(value), outputChanged_); }
void ToolRun::setFileContents(std::optional<std::string> value) {
    fileContents_ = std::move(value);
}
void ToolRun::setDirectory(std::optional<std::string> value) { directory_ = std::move(value); }
void ToolRun::setHostPrefix(std::string value) {
    assign(hostPrefix_, std::move(value), hostPrefixChanged_);
}

}  // namespace quorvel
