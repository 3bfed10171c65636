#include "core/assistant/agent/ToolRun.h"

namespace quorvel {

namespace {

template <class T>
void assign(T& field, T value, sigc::signal<void()>& changed) {
    if (field == value) return;
    field = std::move(value);
    changed.emit();
}

}  // namespace

bool ToolRun::State::isFinal() const {
    return kind_ == Kind::finished || kind_ == Kind::failed || kind_ == Kind::denied ||
           kind_ == Kind::typedIntoTerminal;
}

ToolRun::ToolRun(std::string id, std::string tool, std::string explanation, std::string command)
    : id_(std::move(id)),
      tool_(std::move(tool)),
      explanation_(std::move(explanation)),
      command_(std::move(command)) {}

void ToolRun::setCommand(std::string value) { assign(command_, std::move(value), commandChanged_); }
void ToolRun::setState(State value) { assign(state_, std::move(value), stateChanged_); }
void ToolRun::setOutput(std::string value) { assign(output_, std::move(value), outputChanged_); }
void ToolRun::setFileContents(std::optional<std::string> value) {
    assign(fileContents_, std::move(value), fileContentsChanged_);
}
void ToolRun::setDirectory(std::optional<std::string> value) {
    assign(directory_, std::move(value), directoryChanged_);
}
void ToolRun::setHostPrefix(std::string value) {
    assign(hostPrefix_, std::move(value), hostPrefixChanged_);
}

}  // namespace quorvel
