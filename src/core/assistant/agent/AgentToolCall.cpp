#include "core/assistant/agent/AgentToolCall.h"

#include <chrono>

#include "base/MainExecutor.h"
#include "base/Translation.h"
#include "base/WorkerPool.h"
#include "core/assistant/agent/AgentTexts.h"
#include "core/assistant/agent/AgentToolName.h"
#include "core/assistant/agent/AgentTools.h"
#include "core/assistant/agent/ApprovalGate.h"
#include "core/assistant/agent/ApprovalPolicy.h"
#include "core/assistant/agent/CredentialFiles.h"
#include "core/assistant/agent/NameLookup.h"
#include "core/assistant/agent/OutputRelease.h"
#include "core/assistant/agent/ReadOnlyCommand.h"
#include "core/assistant/agent/SecretPolicy.h"
#include "core/assistant/agent/TerminalRefusal.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/assistant/agent/UnaskedGuards.h"
#include "core/assistant/agent/UnaskedRun.h"
#include "core/assistant/agent/UnaskedSandbox.h"
#include "core/ssh/HostToolRunner.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/Utf8Text.h"
#include "platform/CommandSandbox.h"
#include "platform/ProcessRunner.h"

namespace quorvel {

namespace {

ToolResult error(std::string text) { return {std::move(text), true}; }

// What would not run as shown, or where, is not typed at all: the row and the model say why.
ToolResult refused(ToolRun& run, const TerminalRefusal& refusal) {
    run.setState(ToolRun::State::failed(refusal.shown));
    run.setOutput(refusal.shown);
    return error(refusal.forModel);
}

std::string hostPrefix(const AgentTarget& target, const TerminalSession* panel) {
    if (target.session && target.session.get() == panel) return "";
    return target.key + ": ";
}

std::optional<std::string> targetDirectory(const AgentTarget& target) {
    if (!target.session) return std::nullopt;
    return target.session->currentDirectory();
}

// The program whose configuration the checks before an unasked run look at.
std::string guardedProgram(const std::string& command) {
    for (const auto& program : commandPrograms(command))
        if (program == "kubectl" || program == "docker" || program == "git") return program;
    return "";
}

}  // namespace

void AgentToolCall::start(AgentSession& agent, CancellationToken token, std::string id,
                          std::string name, JSONValue input, Done done) {
    auto call =
        std::make_shared<AgentToolCall>(agent.weak_from_this(), std::move(token), std::move(id),
                                        std::move(name), std::move(input), std::move(done));
    call->dispatch(agent);
}

AgentToolCall::AgentToolCall(std::weak_ptr<AgentSession> agent, CancellationToken token,
                             std::string id, std::string name, JSONValue input, Done done)
    : agent_(std::move(agent)),
      token_(std::move(token)),
      id_(std::move(id)),
      name_(std::move(name)),
      input_(std::move(input)),
      done_(std::move(done)) {}

std::optional<std::string> AgentToolCall::field(const char* name) const {
    const JSONValue* value = input_.member(name);
    if (!value || !value->stringValue()) return std::nullopt;
    return *value->stringValue();
}

void AgentToolCall::dispatch(AgentSession& agent) {
    using namespace AgentToolName;
    auto panel = agent.session();
    // A stopped turn, or one whose tab has gone, carries nothing more out.
    if (token_.isCancelled() || !panel) return finish(error(AgentTexts::kStoppedByUser));
    panelSession_ = panel;

    const auto targets = agent.availableTargets();
    if (name_ == kListHosts) return listHosts(agent, targets);

    std::vector<std::string> keys;
    for (const auto& target : targets) keys.push_back(target.key);
    const auto host = field("host");
    const auto resolution = resolveTarget(host, keys);
    switch (resolution.kind) {
        case TargetResolution::Kind::unknownHost:
            return finish(error(AgentTexts::unknownHost(host.value_or(""), resolution.keys)));
        case TargetResolution::Kind::unspecified:
            target_ = agent.panelTarget(targets);
            break;
        case TargetResolution::Kind::index:
            target_ = targets[resolution.index];
            break;
    }

    if (name_ == kReadFile) return readFile(agent);
    if (name_ == kWriteFile) return writeFile(agent);
    if (name_ == kRunInTerminal) return runInTerminal(agent);
    if (name_ == kRunCommand) return runCommand(agent);
    finish(error(AgentTexts::unknownTool(name_)));
}

std::shared_ptr<ToolRun> AgentToolCall::makeRun(AgentSession&, std::string command) {
    auto run = std::make_shared<ToolRun>(id_, name_, field("explanation").value_or(""),
                                         std::move(command));
    run->setDirectory(targetDirectory(target_));
    return run;
}

void AgentToolCall::listHosts(AgentSession& agent, const std::vector<AgentTarget>& targets) {
    run_ = std::make_shared<ToolRun>(id_, name_, field("explanation").value_or(""), "list hosts");
    run_->setState(ToolRun::State::finished(0));
    const std::string list = AgentTexts::targetList(targets);
    run_->setOutput(list);
    agent.append(AgentEvent::tool(run_));
    finish({"Hosts you can reach right now:\n" + list, false});
}

void AgentToolCall::readFile(AgentSession& agent) {
    const auto path = field("path");
    if (!path) return finish(error("Missing 'path'."));
    const auto panel = panelSession_.lock();
    run_ = makeRun(agent, hostPrefix(target_, panel.get()) + "read " + *path);
    // A private key or credential file would go to the service: that read always asks. So
    // does a relative name in a folder that no one reported, which could be anything. Even a
    // read waits in ask mode, where the user asked to see every action first.
    std::optional<WaitReason> reason;
    if (auto rule = secretpolicy::ruleNaming(*path, run_->directory()))
        reason = WaitReason::secretName(*path, *rule);
    else if (!run_->directory() && !path->starts_with("/") && !path->starts_with("~"))
        reason = WaitReason::of(WaitReason::Kind::unknownFolder, *path);
    else if (agent.mode() == AgentPermissionMode::ask)
        reason = WaitReason::of(WaitReason::Kind::everyTime);
    if (!reason) run_->setState(ToolRun::State::running());
    agent.append(AgentEvent::tool(run_));
    auto proceed = [self = shared_from_this(), path = *path](bool approved) {
        if (!approved) return self->finish(error("The user denied reading " + path + "."));
        self->execute(
            [path, directory = self->run_->directory(), gate = self->gate()](
                const HostToolRunner& runner,
                const CancellationToken& token) -> std::optional<CommandOutcome> {
                if (!gate) return runner.readFile(path, kReadFileByteLimit, directory, token);
                return runner.runBehindGate(HostToolRunner::readCommand(path, kReadFileByteLimit),
                                            *gate, directory, HostToolRunner::kFileTimeout, token,
                                            true);
            },
            AgentTexts::kFileTimedOut);
    };
    if (reason) return ask(agent, std::move(*reason), proceed);
    // One that goes ahead is looked up on the host first: a link may lead to a key, and the
    // file may hold one whatever its name.
    lookedUpNames_ = ReadNames{{{*path, std::nullopt, false, false}}, std::nullopt};
    onlyReads_ = true;
    sandbox_ = UnaskedSandbox::forFileRead(*path, run_->directory());
    proceed_ = proceed;
    proceed(true);
}

void AgentToolCall::writeFile(AgentSession& agent) {
    const auto path = field("path");
    const auto contents = field("contents");
    if (!path || !contents) return finish(error("Missing 'path' or 'contents'."));
    const auto panel = panelSession_.lock();
    run_ = makeRun(agent, hostPrefix(target_, panel.get()) + "write " + *path);
    run_->setFileContents(*contents);
    agent.append(AgentEvent::tool(run_));
    approve(agent, {.writesFile = true}, [self = shared_from_this()](bool approved) {
        const std::string path = *self->field("path");
        if (!approved) return self->finish(error("The user denied writing " + path + "."));
        // The approved write is always that of the input: what the sheet edits is the text
        // shown, not the file.
        self->execute(
            [path, contents = *self->field("contents"), directory = self->run_->directory()](
                const HostToolRunner& runner, const CancellationToken& token) {
                return runner.writeFile(contents, path, directory, token);
            },
            AgentTexts::kFileTimedOut);
    });
}

void AgentToolCall::runInTerminal(AgentSession& agent) {
    const auto command = field("command");
    if (!command) return finish(error("Missing 'command'."));
    if (!target_.session) return finish(error(AgentTexts::noTerminal(target_.key)));
    run_ = makeRun(agent, *command);
    agent.append(AgentEvent::tool(run_));
    if (auto refusal = TerminalRefusal::beforeAsking(*target_.session, *command))
        return finish(refused(*run_, *refusal));
    approve(agent, {.alwaysAsks = true},
            [self = shared_from_this(), command = *command](bool approved) {
                if (!approved)
                    return self->finish(
                        error("The user denied running " + command + " in the terminal."));
                // The prompt counts as it stands now, after the user took their time over the
                // sheet, and the command as the sheet's editor left it.
                TerminalSession& session = *self->target_.session;
                if (auto refusal = TerminalRefusal::whenTyping(session, self->run_->command()))
                    return self->finish(refused(*self->run_, *refusal));
                session.runCommandAtPrompt(self->run_->command());
                if (session.viewInWindow()) session.signal_focus_requested().emit();
                self->run_->setState(ToolRun::State::typedIntoTerminal());
                self->run_->setOutput(_("Typed into the terminal session."));
                self->finish(
                    {"Typed into the user's terminal and pressed Return. Output is not captured "
                     "\u2014 the user can see it. Ask them what it printed if you need to know.",
                     false});
            });
}

void AgentToolCall::runCommand(AgentSession& agent) {
    const auto command = field("command");
    if (!command) return finish(error("Missing 'command'."));
    const auto panel = panelSession_.lock();
    run_ = makeRun(agent, *command);
    run_->setHostPrefix(hostPrefix(target_, panel.get()));
    agent.append(AgentEvent::tool(run_));
    // Kept for a check on the host that stops the unasked run, after which the user decides.
    proceed_ = [weak = weak_from_this()](bool approved) {
        if (auto self = weak.lock()) self->proceedWithCommand(approved);
    };
    approve(agent, {.allowListApplies = true}, proceed_);
}

void AgentToolCall::proceedWithCommand(bool approved) {
    if (!approved)
        return finish(error("The user denied this command. Ask what they would prefer."));
    auto agent = agent_.lock();
    if (!agent) return finish(error(AgentTexts::kStoppedByUser));
    execute(
        [command = unaskedScript_.value_or(run_->command()), directory = run_->directory(),
         timeout = agent->commandTimeout(),
         gate = gate()](const HostToolRunner& runner,
                        const CancellationToken& token) -> std::optional<CommandOutcome> {
            if (!gate) return runner.run(command, directory, timeout, token);
            return runner.runBehindGate(command, *gate, directory, timeout, token);
        },
        AgentTexts::kCommandTimedOut);
}

// ---- approval gate ----

void AgentToolCall::approve(AgentSession& agent, ApprovalFlags flags,
                            std::function<void(bool)> then) {
    if (token_.isCancelled()) return decided(ApprovalDecision::deny(), std::move(then));
    const ParsedCommand command(run_->command());
    auto verdict =
        approvalVerdict(command, agent.mode(), agent.sessionAllowed(), flags, run_->directory());
    if (verdict.unasked) {
        unaskedScript_ = UnaskedRun::script(command);
        // What could undo the unasked run's safeguards is asked about instead.
        if (!unaskedScript_)
            verdict = {false, false, WaitReason::of(WaitReason::Kind::undoesSafeguards)};
        // Its checks on the host stop it with this mark where they cannot vouch for it.
        if (unaskedScript_ && *unaskedScript_ != command.text()) {
            stopMark_ = UnaskedGuards::newMark();
            unaskedScript_ = UnaskedGuards::markLine(stopMark_) + *unaskedScript_;
        }
    }
    if (!verdict.goAhead) return ask(agent, std::move(*verdict.reason), std::move(then));
    if (name_ != AgentToolName::kRunCommand) return then(true);
    // Where the names it reads lead, and what the files hold, is for the host to tell, just
    // before it runs and within the same run.
    auto names = namesReadWhenRun(command, run_->directory());
    if (!names) return ask(agent, WaitReason::of(WaitReason::Kind::lookUpUnsure), std::move(then));
    if (names->unresolvable) return ask(agent, std::move(*names->unresolvable), std::move(then));
    // What goes ahead because it only reads runs where the kernel holds it to that too.
    if (verdict.unasked && isReadOnlyCommand(command))
        sandbox_ = UnaskedSandbox::forCommand(command, names, run_->directory());
    if (!names->names.empty()) lookedUpNames_ = std::move(*names);
    onlyReads_ = isReadOnlyCommand(command);
    then(true);
}

void AgentToolCall::ask(AgentSession& agent, WaitReason reason, std::function<void(bool)> then) {
    // What the user approves runs as approved.
    unaskedScript_.reset();
    stopMark_.clear();
    lookedUpNames_.reset();
    sandbox_.reset();
    askedBecause_ = reason;
    run_->setState(ToolRun::State::awaitingApproval());
    auto request = std::make_shared<ApprovalRequest>(
        run_, target_.description, std::move(reason),
        [self = shared_from_this(), then = std::move(then)](ApprovalDecision decision) mutable {
            if (auto agent = self->agent_.lock()) agent->setPendingApproval(nullptr);
            self->decided(std::move(decision), std::move(then));
        });
    agent.setPendingApproval(std::move(request));
}

void AgentToolCall::askAfterAll(std::function<void(bool)> then, WaitReason reason) {
    if (token_.isCancelled()) return decided(ApprovalDecision::deny(), std::move(then));
    auto agent = agent_.lock();
    if (!agent) return finish(error(AgentTexts::kStoppedByUser));
    ask(*agent, std::move(reason), std::move(then));
}

std::optional<HostToolRunner::Gate> AgentToolCall::gate() {
    if (!lookedUpNames_) return std::nullopt;
    heldBecause_ = std::make_shared<std::optional<WaitReason>>();
    HostToolRunner::Gate gate{
        NameLookup::script(*lookedUpNames_),
        [names = *lookedUpNames_, held = heldBecause_](std::string_view report) {
            *held = NameLookup::judge(names, report);
            return !held->has_value();
        }};
    gate.lookUpLimit = NameLookup::kLookUpTime;
    gate.mostReportBytes = NameLookup::kMostReportBytes;
    // What the look-up judged must be what a command that only reads read: the files are
    // looked at again after it, and where one changed meanwhile its output is held back. A
    // command that writes changes them itself.
    if (onlyReads_) {
        gate.recheck = NameLookup::recheck(*lookedUpNames_);
        gate.stillVouches = NameLookup::unchanged;
    }
    return gate;
}

void AgentToolCall::decided(ApprovalDecision decision, std::function<void(bool)> then) {
    if (decision.kind == ApprovalDecision::Kind::deny) {
        run_->setState(ToolRun::State::denied());
        echo(_("%1 \u2014 denied"));
        run_->setOutput(AgentTexts::kDenied);
        return then(false);
    }
    // A file tool's row names the file; its work always follows the input, so an edit of
    // the text or an always-allow answer has nothing to act on.
    const bool commandRuns =
        name_ == AgentToolName::kRunCommand || name_ == AgentToolName::kRunInTerminal;
    if (commandRuns) run_->setCommand(decision.command);
    // What is catastrophic or reads a secret is approved once, never remembered, however
    // the answer came.
    const bool remembered =
        !askedBecause_ || (!askedBecause_->isCatastrophic() && !askedBecause_->readsSecret());
    if (decision.kind == ApprovalDecision::Kind::alwaysAllow &&
        name_ == AgentToolName::kRunCommand && remembered)
        if (auto agent = agent_.lock()) agent->allowProgram(decision.command, run_->directory());
    then(true);
}

// ---- execution step ----

void AgentToolCall::execute(Operation operation, std::string timeOutText) {
    if (token_.isCancelled()) {
        run_->setState(ToolRun::State::failed(AgentTexts::kStoppedByUser));
        run_->setOutput(AgentTexts::kStoppedByUser);
        return finish(error(AgentTexts::kStoppedByUser));
    }
    run_->setState(ToolRun::State::running());
    if (auto agent = agent_.lock()) agent->workStarted(run_, target_);
    std::shared_ptr<const HostToolRunner> runner = target_.runner;
    // The worker hands its reference to the call back with the outcome: the call holds tabs,
    // which must only ever be let go of on the main thread.
    WorkerPool::current().post(
        [self = shared_from_this(), runner, sandbox = sandbox_, token = token_,
         operation = std::move(operation), timeOutText = std::move(timeOutText)]() mutable {
            std::optional<CommandOutcome> outcome;
            std::exception_ptr failure;
            bool held = false;
            bool inSandbox = false;
            try {
                // Whether a sandbox can be started is found out by starting one, once: here,
                // off the main thread.
                std::unique_ptr<HostToolRunner> confined;
                if (sandbox) confined = runner->unasked(*sandbox);
                inSandbox = confined && confined->sandboxed();
                outcome = operation(confined ? *confined : *runner, token);
                held = !outcome;
            } catch (...) {
                failure = std::current_exception();
            }
            // The turn waits on the outcome, not on the next frame.
            MainExecutor::post(
                [self = std::move(self), outcome = std::move(outcome), failure, held, inSandbox,
                 timeOutText = std::move(timeOutText)] {
                    if (held) return self->heldBack();
                    self->executed(outcome, failure, timeOutText, inSandbox);
                },
                MainExecutor::kPromptPriority);
        },
        token_);
}

void AgentToolCall::executed(std::optional<CommandOutcome> outcome, std::exception_ptr failure,
                             const std::string& timeOutText, bool inSandbox) {
    if (failure) {
        std::string description;
        bool stopped = false;
        try {
            std::rethrow_exception(failure);
        } catch (const CancelledError&) {
            stopped = true;
        } catch (const std::exception& e) {
            description = e.what();
        } catch (...) {
            description = "Unknown error.";
        }
        if (stopped) {
            run_->setState(ToolRun::State::failed(AgentTexts::kStoppedByUser));
            run_->setOutput(AgentTexts::kStoppedByUser);
            return finish(error(AgentTexts::kStoppedByUser));
        }
        run_->setState(ToolRun::State::failed(description));
        run_->setOutput(description);
        return finish(error("Could not run this: " + description));
    }
    // A check on the host stopped the unasked run before its command started: the user
    // decides after all.
    if (!stopMark_.empty() && UnaskedGuards::stoppedBeforeRunning(*outcome, stopMark_) && proceed_)
        return askAfterAll(std::move(proceed_), WaitReason::of(WaitReason::Kind::configuration,
                                                               guardedProgram(run_->command())));
    if (outcome->timedOut) {
        run_->setState(ToolRun::State::failed(_("timed out")));
        echo(_("%1 \u2014 timed out"));
        run_->setOutput(timeOutText);
        return finish(error(timeOutText));
    }
    const std::int32_t status = outcome->status;
    run_->setState(ToolRun::State::finished(status));
    // Translators: %1 is the command, %2 its exit status.
    echo(compose(_("%1 \u2014 exit %2"), {"%1", std::to_string(status)}));
    // Every byte a command wrote, so that the check for secrets reads binary key material too.
    const std::string standardOutput =
        AgentTexts::outputText(outcome->standardOutputBytes.value_or(outcome->standardOutput));
    const std::string standardError =
        AgentTexts::outputText(outcome->standardErrorBytes.value_or(outcome->standardError));
    std::string output = AgentTexts::formatToolOutput(standardOutput, standardError);
    if (output.empty()) output = AgentTexts::kNoOutput;
    run_->setOutput(output);
    std::string content = "exit status " + std::to_string(status) + "\n" + output;
    if (auto hint = AgentTexts::sudoHint(standardOutput, standardError)) content += "\n\n" + *hint;
    // The owners it shows are the sandbox's, not the computer's.
    if (inSandbox && CommandSandbox::showsOtherUsersAsNobody())
        if (auto hint = AgentTexts::sandboxOwnersHint(standardOutput)) content += "\n\n" + *hint;
    release({std::move(content), status != 0}, status);
}

// The look-up before the run found a secret, or could not tell: the run did not start, and
// the user decides after all.
void AgentToolCall::heldBack() {
    if (!proceed_) return finish(error(AgentTexts::kStoppedByUser));
    std::optional<WaitReason> reason;
    if (heldBecause_) reason = *heldBecause_;
    askAfterAll(std::move(proceed_),
                reason.value_or(WaitReason::of(WaitReason::Kind::lookUpUnsure)));
}

// Whatever the command or file, secret material in what it gave goes to the service only as
// the user chooses: all of it, with the secrets replaced, or none of it.
void AgentToolCall::release(ToolResult result, std::int32_t status) {
    CheckedOutput output(result.content);
    auto agent = agent_.lock();
    if (!output.holdsSecrets() || !agent) return finish({output.asIs(), result.isError});
    ToolResult withheld{AgentTexts::withheldOutput(status, output.kinds()), result.isError};
    if (token_.isCancelled()) return finish(std::move(withheld));
    auto answer = [self = shared_from_this(), asIs = output.asIs(), redacted = output.redacted(),
                   isError = result.isError,
                   withheld = std::move(withheld)](OutputReleaseChoice choice) mutable {
        if (auto agent = self->agent_.lock()) agent->setPendingRelease(nullptr);
        switch (choice) {
            case OutputReleaseChoice::sendAsIs:
                return self->finish({std::move(asIs), isError});
            case OutputReleaseChoice::sendRedacted:
                return self->finish({std::move(redacted), isError});
            case OutputReleaseChoice::sendNothing:
                break;
        }
        self->finish(std::move(withheld));
    };
    agent->setPendingRelease(std::make_shared<OutputRelease>(run_, target_.description,
                                                             std::move(output), std::move(answer)));
}

void AgentToolCall::echo(const std::string& line) {
    std::shared_ptr<TerminalSession> terminal = target_.session;
    if (!terminal) terminal = panelSession_.lock();
    if (!terminal) return;
    terminal->terminalView().writeLineAbove(AgentTexts::echoLine(run_->command(), line));
}

void AgentToolCall::finish(ToolResult result) {
    if (!done_) return;
    // A file name or an error that is not UTF-8 must not keep every later request from being
    // written; output came here checked and escaped already.
    result.content = Utf8Text::escapedInvalidBytes(result.content);
    auto done = std::move(done_);
    done_ = nullptr;
    // A conversation that is gone has no one left to tell.
    if (agent_.expired()) return;
    done(std::move(result));
}

}  // namespace quorvel
