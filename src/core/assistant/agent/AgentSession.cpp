/*
 * Runs the agent conversation of one tab as a loop of turns on the main thread. send records the
 * user's message and posts requestStep. Each reply is booked for cost, usage and rate limits and
 * appended to the transcript and the wire messages. runToolUses then carries out its tool uses one
 * after another, and their results go back as a user message before the next request. Every step
 * checks the turn's phase and cancellation token, and callbacks hold the session weakly, so a
 * stopped, cleared or destroyed session ends the turn instead of touching its state.
 */
#include "core/assistant/agent/AgentSession.h"

#include "base/MainExecutor.h"
#include "base/Task.h"
#include "base/Translation.h"
#include "base/TrimmedText.h"
#include "core/assistant/APIKeyCache.h"
#include "core/assistant/AssistantError.h"
#include "core/assistant/ClaudeAgent.h"
#include "core/assistant/ModelPricing.h"
#include "core/assistant/OutputSecrets.h"
#include "core/assistant/agent/AgentTexts.h"
#include "core/assistant/agent/AgentToolCall.h"
#include "core/assistant/agent/AgentToolName.h"
#include "core/assistant/agent/AgentTools.h"
#include "core/assistant/agent/ApprovalPolicy.h"
#include "core/ssh/HostToolRunner.h"
#include "core/store/APIKeyStore.h"
#include "core/store/AppSettings.h"
#include "core/terminal/TerminalSession.h"
#include "core/util/ErrorDescription.h"
#include "core/util/Utf8Text.h"

namespace quorvel {

// One turn of the conversation: what it read at its start, where it stands, and the tool
// results it collects for the reply in hand.
struct AgentTurnState {
    // scheduled until requestStep runs, requesting while the request is out, tools while tool uses
    // run, and ended once endTurn has run; ended is final, and every entry point returns on it.
    enum class Phase { scheduled, requesting, tools, ended };

    // Shared with every tool call of the turn; cancelling it makes each later step end the turn.
    CancellationToken token;
    std::string model;
    std::string workspaceID;
    // The tool definitions as every request of the turn carries them.
    std::string tools;
    // Counts the requests after the first. With the check in finishToolUses, a turn sends at most
    // kStepLimit requests (three for a limit of three) and ends after the tool results of the last
    // one.
    int requestCount = 0;
    Phase phase = Phase::scheduled;
    // The request in flight, kept so stopTurn can cancel it.
    Task request;
    std::vector<AgentContentBlock::ToolUse> toolUses;
    // Index of the next tool use to run; the answer callback advances it, so it also equals the
    // number of results collected.
    std::size_t nextToolUse = 0;
    std::vector<AgentContentBlock> results;
    // Set while runToolUses walks the list, so a call that answers at once does not recurse.
    bool walking = false;
    // Set by an answer that arrives inside AgentToolCall::start; it tells runToolUses to go on
    // with its loop instead of waiting.
    bool callAnswered = false;
    // Cleared meanwhile: nothing of this turn may reach the conversation any more.
    bool discarded = false;
};

namespace {

std::string describe(std::exception_ptr error) {
    return errorDescription(std::move(error), _("Unknown error."));
}

// Rethrows to inspect the type. Only an AssistantError of kind keyRefused counts; any other
// failure does not.
bool isKeyRefusal(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AssistantError& failure) {
        return failure.kind() == AssistantError::Kind::keyRefused;
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---- creation ----

std::shared_ptr<AgentSession> AgentSession::create(const std::shared_ptr<TerminalSession>& session,
                                                   OpenSessions openSessions,
                                                   AppSettings& settings) {
    // Uses new rather than make_shared because the constructor is private; shared ownership is
    // what weak_from_this in the callbacks relies on.
    return std::shared_ptr<AgentSession>(
        new AgentSession(session, std::move(openSessions), settings));
}

AgentSession::AgentSession(const std::shared_ptr<TerminalSession>& session,
                           OpenSessions openSessions, AppSettings& settings)
    : session_(session),
      openSessions_(std::move(openSessions)),
      settings_(settings),
      rateLimits_({}, momentNow(), std::nullopt),
      mode_(settings.agentDefaultMode()),
      apiKey_(std::make_shared<APIKeyCache>()) {
    // A changed key drops the cached one and clears the refusal, so the next request reads the new
    // key.
    keyChanged_ = settings_.signal_api_key_changed().connect([this] {
        apiKey_->forget();
        setKeyRefused(false);
    });
}

AgentSession::~AgentSession() {
    // Cancels the turn, so tool calls still holding its token stop; callbacks that outlive the
    // session find their weak pointer expired.
    if (turn_) turn_->token.cancel();
}

// ---- observable state ----

void AgentSession::setMode(AgentPermissionMode mode) {
    if (mode_ == mode) return;
    mode_ = mode;
    modeChanged_.emit();
}

void AgentSession::append(Event event) {
    transcript_.push_back(std::move(event));
    eventAppended_.emit(transcript_.size() - 1);
}

void AgentSession::appendMessage(AgentMessage message) {
    // Text that is not UTF-8 cannot be written as it is, and kept so it would fail every later
    // request: it goes with those bytes escaped, and the user is told once.
    if (!wireMessages_.append(message)) {
        message = message.withInvalidBytesEscaped();
        if (wireMessages_.append(message)) append(Event::notice(AgentTexts::escapedTextNotice()));
    }
    messages_.push_back(std::move(message));
}

void AgentSession::setPendingApproval(std::shared_ptr<ApprovalRequest> request) {
    pendingApproval_ = std::move(request);
    pendingApprovalChanged_.emit();
}

void AgentSession::setPendingRelease(std::shared_ptr<OutputRelease> release) {
    pendingRelease_ = std::move(release);
    pendingReleaseChanged_.emit();
}

void AgentSession::setKeyRefused(bool refused) {
    if (keyRefused_ == refused) return;
    keyRefused_ = refused;
    keyRefusedChanged_.emit();
}

void AgentSession::setRunning(bool running) {
    if (isRunning_ == running) return;
    isRunning_ = running;
    isRunningChanged_.emit();
}

// ---- operations ----

void AgentSession::send(const std::string& text) {
    // Whitespace is judged by Utf8Text::isWhiteSpace, so text of only spaces and newlines counts
    // as empty and is ignored.
    const std::string trimmed = std::string(trimmedText(text, Utf8Text::isWhiteSpace));
    if (trimmed.empty() || isRunning_) return;
    append(Event::user(trimmed));
    appendMessage({"user", {AgentContentBlock::text(trimmed)}});
    setRunning(true);

    auto turn = std::make_shared<AgentTurnState>();
    // The turn reads model, workspace and tool definitions once, at its start; settings changed
    // later apply from the next send.
    turn->model = settings_.claudeModel();
    turn->workspaceID = settings_.claudeWorkspaceID();
    turn->tools = ClaudeAgent::toolsJSON(agentTools());
    turn_ = turn;
    // Ahead of the frame that shows the message: the request need not wait for its layout.
    MainExecutor::post(
        [weak = weak_from_this(), turn] {
            // The session may be gone by the time the task runs; the weak pointer lets the task
            // skip it.
            if (auto self = weak.lock()) self->requestStep(turn);
        },
        MainExecutor::kPromptPriority);
}

// Returns true only when a request was in flight. A turn in its tools phase is not ended here:
// cancelling the token stops the running calls, runToolUses answers the rest with kStoppedByUser,
// and finishToolUses then ends the turn.
bool AgentSession::stopTurn() {
    bool requestCut = false;
    if (turn_) {
        turn_->token.cancel();
        // A request in flight delivers nothing once cancelled, so the turn ends here.
        requestCut = turn_->phase == AgentTurnState::Phase::requesting;
        // A scheduled turn is ended too; requestStep then returns at once on its phase.
        if (requestCut || turn_->phase == AgentTurnState::Phase::scheduled) {
            turn_->request.cancel();
            endTurn(turn_);
        }
    }
    // The request is copied first, since resolving may change pendingApproval_; the second check
    // keeps the signal silent when it is already null.
    if (auto request = pendingApproval_) request->resolve(ApprovalDecision::deny());
    if (pendingApproval_) setPendingApproval(nullptr);
    if (auto release = pendingRelease_) release->resolve(OutputReleaseChoice::sendNothing);
    if (pendingRelease_) setPendingRelease(nullptr);
    return requestCut;
}

// A request cut off fails as a cancelled transfer does, and says so.
void AgentSession::stop() {
    if (stopTurn()) append(Event::failure(CancelledError().what()));
}

void AgentSession::clear() {
    const bool requestCut = stopTurn();
    // Marked after stopTurn, so a tools phase still finishing adds no results to the emptied
    // conversation.
    if (turn_) turn_->discarded = true;
    transcript_.clear();
    transcriptCleared_.emit();
    messages_.clear();
    wireMessages_.clear();
    sessionAllowed_.clear();
    cost_.clear();
    // Reset and announced only when something was counted, which keeps an assignment of an equal
    // value silent.
    if (!(usage_ == TokenUsage{})) {
        usage_ = TokenUsage{};
        usageChanged_.emit();
    }
    // The cut request's failure comes back after the conversation was emptied.
    if (requestCut) append(Event::failure(CancelledError().what()));
}

std::optional<double> AgentSession::estimatedCost() const { return cost_.total(); }

std::vector<std::string> AgentSession::suggestions() const {
    auto panel = session();
    // A tab that is gone counts as local.
    return AgentTexts::suggestions(availableTargets().size(), !panel || panel->kind().isLocal());
}

// ---- targets and prompt ----

std::vector<AgentTarget> AgentSession::availableTargets() const {
    // Without the open-sessions provider, the panel's own tab, while it lives, is the only target.
    if (openSessions_) return makeTargets(openSessions_());
    auto panel = session();
    return makeTargets(panel ? std::vector{panel}
                             : std::vector<std::shared_ptr<TerminalSession>>{});
}

AgentTarget AgentSession::panelTarget(const std::vector<AgentTarget>& targets) const {
    auto panel = session();
    for (const auto& target : targets)
        if (target.session && target.session == panel) return target;
    // Targets are matched by session pointer. With no panel, the first target stands in, or an
    // empty target for an empty list.
    if (!panel) return targets.empty() ? AgentTarget{} : targets.front();
    std::shared_ptr<const HostToolRunner> runner = panel->toolRunner();
    // Builds a target from the tab's own runner when the list lacks the tab.
    return {panel->shortName(), runner->displayName(), runner, panel};
}

std::string AgentSession::systemPrompt() const {
    auto panel = session();
    // Empty once the tab is gone; requestStep ends the turn before it would send that.
    if (!panel) return {};
    const auto targets = availableTargets();
    std::optional<std::string> screen;
    // The screen goes with every request, so its secrets are replaced rather than asked about.
    if (settings_.shareTerminalContext())
        if (auto text = panel->recentOutput(AgentTexts::kScreenCharacters))
            screen = OutputSecrets::redacted(*text);
    return AgentTexts::systemPrompt(panelTarget(targets), *panel, targets, screen);
}

void AgentSession::handleToolUse(const std::string& id, const std::string& name,
                                 const JSONValue& input, std::function<void(ToolResult)> done) {
    // Within a turn the call stops with it; outside one it has a token of its own.
    const bool inTurn = turn_ && turn_->phase != AgentTurnState::Phase::ended;
    CancellationToken token = inTurn ? turn_->token : CancellationToken();
    AgentToolCall::start(*this, token, id, name, input, std::move(done));
}

void AgentSession::workStarted(std::shared_ptr<ToolRun> run, const AgentTarget& target) {
    // Remembers the latest tool run, with its tab held weakly, for commandUnderWay.
    const bool local = !target.session || target.session->kind().isLocal();
    work_ = Work{std::move(run), target.session, local};
}

std::optional<AgentSession::CommandUnderWay> AgentSession::commandUnderWay() const {
    // Only a run_command that is still running counts; the tab it returns may be null once closed.
    if (!work_ || work_->run->tool() != AgentToolName::kRunCommand ||
        work_->run->state().kind() != ToolRun::State::Kind::running)
        return std::nullopt;
    return CommandUnderWay{work_->run->command(), work_->tab.lock(), work_->onThisComputer};
}

void AgentSession::allowProgram(const std::string& command,
                                const std::optional<std::string>& directory) {
    // allowListEntries decides what may be remembered, and it may yield no entries.
    for (const auto& entry : allowListEntries(command, directory)) sessionAllowed_.insert(entry);
}

// ---- the conversation loop ----

void AgentSession::requestStep(const std::shared_ptr<AgentTurnState>& turn) {
    // Late calls on an ended turn do nothing; a cancelled turn or a closed tab ends the turn
    // instead of sending.
    if (turn->phase == AgentTurnState::Phase::ended) return;
    if (turn->token.isCancelled() || !session()) return endTurn(turn);
    turn->phase = AgentTurnState::Phase::requesting;
    std::weak_ptr<AgentSession> weak = weak_from_this();
    // A client per request, sharing the session's key cache.
    ClaudeAgent client(turn->model, turn->workspaceID, apiKey_);
    // wireMessages_ carries the whole conversation so far, including any tool results just
    // appended.
    turn->request = client.sendInBackground(
        systemPrompt(), wireMessages_, turn->tools,
        [weak, turn](AgentTurn reply) {
            if (auto self = weak.lock()) self->replyArrived(turn, std::move(reply));
        },
        [weak, turn](std::exception_ptr failure) {
            auto self = weak.lock();
            // A failure after stop or clear has ended the turn adds nothing; stop reports the cut
            // request itself.
            if (!self || turn->phase == AgentTurnState::Phase::ended) return;
            self->append(Event::failure(describe(failure)));
            // Only a key refusal sets the flag; other failures leave it as it was.
            if (isKeyRefusal(failure)) self->setKeyRefused(true);
            self->endTurn(turn);
        });
}

void AgentSession::replyArrived(const std::shared_ptr<AgentTurnState>& turn, AgentTurn reply) {
    if (turn->phase == AgentTurnState::Phase::ended) return;
    if (turn->token.isCancelled()) return endTurn(turn);
    // Any reply shows that the key was accepted.
    setKeyRefused(false);
    bookReply(*turn, reply);
    if (auto text = reply.text(); !text.empty()) append(Event::assistant(std::move(text)));
    // Shown, or the cut reply would read as a whole one.
    if (reply.stopReason == AgentTexts::kLengthStopReason)
        append(Event::notice(AgentTexts::replyCutOffNotice()));

    turn->toolUses = reply.toolUses();
    AgentMessage message{"assistant", {}};
    // Empty text blocks are dropped from the stored message. Other blocks, tool uses included,
    // keep their order, so the results can answer them.
    for (auto& block : reply.content) {
        auto* text = std::get_if<AgentContentBlock::Text>(&block.value);
        if (!text || !text->text.empty()) message.content.push_back(std::move(block));
    }
    appendMessage(std::move(message));

    // A reply without tool uses ends the turn.
    if (turn->toolUses.empty()) return endTurn(turn);
    turn->phase = AgentTurnState::Phase::tools;
    turn->nextToolUse = 0;
    turn->results.clear();
    runToolUses(turn);
}

void AgentSession::bookReply(const AgentTurnState& turn, const AgentTurn& reply) {
    // cost_ prices each reply at the turn's model, so a conversation that changes models stays
    // priced per request.
    cost_.add(reply.usage, turn.model);
    // Summed field by field; usage_ covers the whole conversation until clear.
    const TokenUsage sum{usage_.inputTokens + reply.usage.inputTokens,
                         usage_.outputTokens + reply.usage.outputTokens,
                         usage_.cacheCreationInputTokens + reply.usage.cacheCreationInputTokens,
                         usage_.cacheReadInputTokens + reply.usage.cacheReadInputTokens};
    if (!(sum == usage_)) {
        usage_ = sum;
        usageChanged_.emit();
    }
    if (usageModel_ != turn.model) {
        usageModel_ = turn.model;
        usageModelChanged_.emit();
    }
    // A reply without rate-limit windows keeps the last known snapshot rather than blanking it.
    if (!reply.rateLimits.windows.empty() && !(reply.rateLimits == rateLimits_)) {
        rateLimits_ = reply.rateLimits;
        rateLimitsChanged_.emit();
    }
}

// Runs the tool uses in order, one at a time. An answer given inside start only records the result
// and sets callAnswered, so the loop goes on without recursion. An answer given later re-enters
// runToolUses, which resumes at nextToolUse. Example: with three uses, where the second waits for
// approval, the first answers at once, and the loop starts the second and returns. The later
// answer to the second calls runToolUses, which runs the third and then finishToolUses.
void AgentSession::runToolUses(const std::shared_ptr<AgentTurnState>& turn) {
    turn->walking = true;
    while (turn->nextToolUse < turn->toolUses.size()) {
        const auto use = turn->toolUses[turn->nextToolUse];
        auto answer = [weak = weak_from_this(), turn, id = use.id](ToolResult result) {
            turn->results.push_back(
                AgentContentBlock::toolResult(id, std::move(result.content), result.isError));
            ++turn->nextToolUse;
            if (turn->walking) {
                turn->callAnswered = true;
                return;
            }
            if (auto self = weak.lock()) self->runToolUses(turn);
        };
        // After a stop nothing more is asked or run, but the model still gets an answer to
        // every tool use, or the next request would be refused.
        if (turn->token.isCancelled()) {
            // answer advances nextToolUse itself, so continue moves on to the next use.
            answer({AgentTexts::kStoppedByUser, true});
            continue;
        }
        turn->callAnswered = false;
        AgentToolCall::start(*this, turn->token, use.id, use.name, use.input, answer);
        // Not answered yet: the loop stops here, and the answer resumes it later.
        if (!turn->callAnswered) {
            turn->walking = false;
            return;
        }
    }
    turn->walking = false;
    finishToolUses(turn);
}

void AgentSession::finishToolUses(const std::shared_ptr<AgentTurnState>& turn) {
    if (turn->phase == AgentTurnState::Phase::ended) return;
    // A discarded turn still runs its bookkeeping but leaves the emptied conversation untouched.
    if (!turn->discarded) appendMessage({"user", std::move(turn->results)});
    turn->results.clear();
    // After a stop the results are still kept, so the conversation stays valid, but no new request
    // goes out.
    if (turn->token.isCancelled()) return endTurn(turn);
    if (turn->requestCount == AgentTexts::kStepLimit - 1) {
        append(Event::notice(AgentTexts::stepLimitNotice()));
        return endTurn(turn);
    }
    ++turn->requestCount;
    requestStep(turn);
}

void AgentSession::endTurn(const std::shared_ptr<AgentTurnState>& turn) {
    if (turn->phase == AgentTurnState::Phase::ended) return;
    turn->phase = AgentTurnState::Phase::ended;
    // Only the current turn drives isRunning, so a turn replaced by a later send cannot clear it.
    if (turn == turn_) setRunning(false);
}

}  // namespace quorvel
