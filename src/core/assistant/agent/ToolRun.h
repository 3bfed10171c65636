#pragma once

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// One tool call as the transcript shows it. Main thread only; every field but the fixed
// ones is observable, and a setter given the value the field holds stays silent.
class ToolRun {
  public:
    // Where the run stands. finished carries the exit status, failed why it did not complete.
    class State {
      public:
        enum class Kind { finished, failed, awaitingApproval, running, denied, typedIntoTerminal };

        static State finished(std::int32_t status) { return State(Kind::finished, status, {}); }
        static State failed(std::string reason) {
            return State(Kind::failed, 0, std::move(reason));
        }
        static State awaitingApproval() { return State(Kind::awaitingApproval, 0, {}); }
        static State running() { return State(Kind::running, 0, {}); }
        static State denied() { return State(Kind::denied, 0, {}); }
        static State typedIntoTerminal() { return State(Kind::typedIntoTerminal, 0, {}); }

        Kind kind() const { return kind_; }
        // The exit status of a finished run, 0 otherwise.
        std::int32_t status() const { return status_; }
        // Why a failed run did not complete, empty otherwise.
        const std::string& reason() const { return reason_; }

        bool operator==(const State&) const = default;

      private:
        State(Kind kind, std::int32_t status, std::string reason)
            : kind_(kind), status_(status), reason_(std::move(reason)) {}
        Kind kind_;
        std::int32_t status_;
        std::string reason_;
    };

    ToolRun(std::string id, std::string tool, std::string explanation, std::string command);
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

    // The tool_use id; the run's identity.
    const std::string& id() const { return id_; }
    const std::string& tool() const { return tool_; }
    const std::string& explanation() const { return explanation_; }

    const std::string& command() const { return command_; }
    const State& state() const { return state_; }
    const std::string& output() const { return output_; }
    // What write_file is to write.
    const std::optional<std::string>& fileContents() const { return fileContents_; }
    const std::optional<std::string>& directory() const { return directory_; }
    // Shown before the command: the target's key and ": " for a host other than the panel's.
    const std::string& hostPrefix() const { return hostPrefix_; }

    void setCommand(std::string value);
    void setState(State value);
    void setOutput(std::string value);
    void setFileContents(std::optional<std::string> value);
    void setDirectory(std::optional<std::string> value);
    void setHostPrefix(std::string value);

    sigc::signal<void()>& signal_command_changed() { return commandChanged_; }
    sigc::signal<void()>& signal_state_changed() { return stateChanged_; }
    sigc::signal<void()>& signal_output_changed() { return outputChanged_; }
    sigc::signal<void()>& signal_host_prefix_changed() { return hostPrefixChanged_; }

  private:
    std::string id_;
    std::string tool_;
    std::string explanation_;
    std::string command_;
    State state_ = State::awaitingApproval();
    std::string output_;
    std::optional<std::string> fileContents_;
    std::optional<std::string> directory_;
    std::string hostPrefix_;

    sigc::signal<void()> commandChanged_;
    sigc::signal<void()> stateChanged_;
    sigc::signal<void()> outputChanged_;
    sigc::signal<void()> hostPrefixChanged_;
};

}  // namespace quorvel
