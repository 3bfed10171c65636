#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/CancellationToken.h"
#include "core/assistant/JSONValue.h"
#include "core/assistant/agent/AgentSession.h"
#include "core/assistant/agent/AgentTargets.h"
#include "core/assistant/agent/ApprovalGate.h"
#include "core/assistant/agent/CredentialFiles.h"
#include "core/assistant/agent/WaitReason.h"
#include "core/ssh/CommandOutcome.h"
#include "core/ssh/HostToolRunner.h"

namespace quorvel {

class ToolRun;

// One tool use of the model, carried out: the input checked, the target chosen, the run
// shown in the transcript, the approval gate passed, the work done through the target's
// runner and its outcome echoed into a terminal and handed back as the tool result.
// It keeps itself alive while it waits; it never outlives what it reports to.
class AgentToolCall : public std::enable_shared_from_this<AgentToolCall> {
  public:
    using Done = std::function<void(ToolResult)>;
    // The work of the execution step, run on a worker thread; none when the look-up before it
    // held it back (HostToolRunner::runBehindGate).
    using Operation = std::function<std::optional<CommandOutcome>(const HostToolRunner&,
                                                                  const CancellationToken&)>;

    // token is the turn's: once cancelled, nothing more is asked or launched.
    static void start(AgentSession& agent, CancellationToken token, std::string id,
                      std::string name, JSONValue input, Done done);

    AgentToolCall(std::weak_ptr<AgentSession> agent, CancellationToken token, std::string id,
                  std::string name, JSONValue input, Done done);

  private:
    void dispatch(AgentSession& agent);
    void listHosts(AgentSession& agent, const std::vector<AgentTarget>& targets);
    void readFile(AgentSession& agent);
    void writeFile(AgentSession& agent);
    void runInTerminal(AgentSession& agent);
    void runCommand(AgentSession& agent);

    std::shared_ptr<ToolRun> makeRun(AgentSession& agent, std::string command);
    void proceedWithCommand(bool approved);
    // Calls then(true) to go ahead, then(false) after a denial.
    void approve(AgentSession& agent, ApprovalFlags flags, std::function<void(bool)> then);
    // Asks the user, saying why.
    void ask(AgentSession& agent, WaitReason reason, std::function<void(bool)> then);
    // Asks where the rules went ahead but the host could not vouch for the run.
    void askAfterAll(std::function<void(bool)> then, WaitReason reason);
    // The look-up that runs on the host just before a run that goes ahead without the user's
    // answer, within the same run: the run starts only once no name it reads leads to a
    // secret and no file it reads holds one. None when the run reads no name, or was
    // approved.
    std::optional<HostToolRunner::Gate> gate();
    void decided(ApprovalDecision decision, std::function<void(bool)> then);
    void execute(Operation operation, std::string timeOutText);
    // `inSandbox`: it ran in the sandbox of unasked runs on this computer.
    void executed(std::optional<CommandOutcome> outcome, std::exception_ptr failure,
                  const std::string& timeOutText, bool inSandbox);
    void heldBack();
    // Hands the result on, or asks the user first when it holds secret material.
    void release(ToolResult result, std::int32_t status);
    void echo(const std::string& line);
    void finish(ToolResult result);
    std::optional<std::string> field(const char* name) const;

    std::weak_ptr<AgentSession> agent_;
    CancellationToken token_;
    std::string id_;
    std::string name_;
    JSONValue input_;
    Done done_;
    AgentTarget target_;
    std::weak_ptr<TerminalSession> panelSession_;
    std::shared_ptr<ToolRun> run_;
    // What runs for a command that goes ahead unasked (it only reads, or the allow-list let
    // it through).
    std::optional<std::string> unaskedScript_;
    // The mark with which that script's checks stop it before the command, and what goes on
    // once the user has answered instead.
    std::string stopMark_;
    std::function<void(bool)> proceed_;
    // The names the unasked run reads, looked up on the host before it starts, and why the
    // look-up held the run back (written on the worker that judged it, read once its outcome
    // has come back).
    std::optional<ReadNames> lookedUpNames_;
    std::shared_ptr<std::optional<WaitReason>> heldBecause_;
    // Why the user was asked; what is catastrophic or reads a secret is never remembered.
    std::optional<WaitReason> askedBecause_;
    // The run only reads: any change to what it reads while it runs came from elsewhere, and
    // holds its output back.
    bool onlyReads_ = false;
    // The sandbox of a run that goes ahead unasked because it only reads.
    std::optional<CommandSandbox::Setup> sandbox_;
};

}  // namespace quorvel
