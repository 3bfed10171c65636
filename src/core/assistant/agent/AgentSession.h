#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/ScopedConnection.h"
#include "core/assistant/AgentMessage.h"
#include "core/assistant/AgentTurn.h"
#include "core/assistant/JSONValue.h"
#include "core/assistant/ModelPricing.h"
#include "core/assistant/RateLimitSnapshot.h"
#include "core/assistant/TokenUsage.h"
#include "core/assistant/WireConversation.h"
#include "core/assistant/agent/AgentEvent.h"
#include "core/assistant/agent/AgentTargets.h"
#include "core/assistant/agent/ApprovalRequest.h"
#include "core/assistant/agent/OutputRelease.h"
#include "core/assistant/agent/ToolRun.h"
#include "core/store/AgentPermissionMode.h"

namespace quorvel {

class APIKeyCache;
class AppSettings;
class TerminalSession;
class AgentToolCall;
struct AgentTurnState;

// What one tool call hands back to the model.
struct ToolResult {
    std::string content;
    bool isError = false;
    bool operator==(const ToolResult&) const = default;
};

// The agent conversation of one terminal tab: what the user sees (transcript, tool runs,
// the pending approval, usage), what the model sees (the wire messages), the approval mode
// and allow-list, and the turn that sends the conversation and carries out the model's tool
// calls. Main thread only. Every property is observable through its signal; assigning a value
// equal to the current one stays silent, while appends and approvals always notify.
class AgentSession : public std::enable_shared_from_this<AgentSession> {
  public:
    using Event = AgentEvent;
    // The tabs of every open window, in window-manager order. The toolkit layer fills it.
    using OpenSessions = std::function<std::vector<std::shared_ptr<TerminalSession>>()>;

    // A conversation for the tab, in the mode of the settings' agentDefaultMode. The session
    // is held weakly: the tab owns both.
    static std::shared_ptr<AgentSession> create(const std::shared_ptr<TerminalSession>& session,
                                                OpenSessions openSessions, AppSettings& settings);

    ~AgentSession();
    AgentSession(const AgentSession&) = delete;
    AgentSession& operator=(const AgentSession&) = delete;

    // ---- state ----
    const std::vector<Event>& transcript() const { return transcript_; }
    bool isRunning() const { return isRunning_; }
    const TokenUsage& usage() const { return usage_; }
    const RateLimitSnapshot& rateLimits() const { return rateLimits_; }
    // The model of the latest request that succeeded.
    const std::string& usageModel() const { return usageModel_; }
    const std::shared_ptr<ApprovalRequest>& pendingApproval() const { return pendingApproval_; }
    // A tool result that holds secret material and waits for the user's choice of what the
    // service gets of it.
    const std::shared_ptr<OutputRelease>& pendingRelease() const { return pendingRelease_; }
    AgentPermissionMode mode() const { return mode_; }
    void setMode(AgentPermissionMode mode);
    // The panel's tab; null once it is gone.
    std::shared_ptr<TerminalSession> session() const { return session_.lock(); }
    const std::vector<AgentMessage>& messages() const { return messages_; }
    // Programs that run without asking for the rest of the conversation.
    const std::set<std::string>& sessionAllowed() const { return sessionAllowed_; }
    // The service refused the stored key; true until a request succeeds or the settings
    // store or remove a key.
    bool keyRefused() const { return keyRefused_; }

    // ---- operations ----
    // Starts a turn with the trimmed text; ignored when empty or while a turn runs.
    void send(const std::string& text);
    // Ends the turn: a pending approval is denied, output waiting for release is withheld, a
    // running command terminated, and every tool call not carried out is answered "Stopped by
    // the user." so the next request is valid.
    void stop();
    // Stops and forgets the conversation; rate limits, model and mode stay.
    void clear();
    // The cost of usage in US dollars, each request priced at its own model, when every one
    // of those prices is known.
    std::optional<double> estimatedCost() const;
    // The suggested prompts of an empty chat.
    std::vector<std::string> suggestions() const;

    // How long run_command may take before it is terminated: five minutes.
    std::chrono::milliseconds commandTimeout() const { return commandTimeout_; }
    void setCommandTimeout(std::chrono::milliseconds timeout) { commandTimeout_ = timeout; }

    // ---- what the turn and the tool calls share ----
    std::string systemPrompt() const;
    std::vector<AgentTarget> availableTargets() const;
    // The target that stands for the panel's own tab, made on the spot when the list has none.
    AgentTarget panelTarget(const std::vector<AgentTarget>& targets) const;
    // Carries out one tool use; done receives the result, possibly before this returns.
    void handleToolUse(const std::string& id, const std::string& name, const JSONValue& input,
                       std::function<void(ToolResult)> done);

    // ---- change notifications ----
    // An event was appended (its index given) or the transcript was emptied.
    sigc::signal<void(std::size_t)>& signal_event_appended() { return eventAppended_; }
    sigc::signal<void()>& signal_transcript_cleared() { return transcriptCleared_; }
    sigc::signal<void()>& signal_is_running_changed() { return isRunningChanged_; }
    sigc::signal<void()>& signal_usage_changed() { return usageChanged_; }
    sigc::signal<void()>& signal_rate_limits_changed() { return rateLimitsChanged_; }
    sigc::signal<void()>& signal_usage_model_changed() { return usageModelChanged_; }
    sigc::signal<void()>& signal_pending_approval_changed() { return pendingApprovalChanged_; }
    sigc::signal<void()>& signal_pending_release_changed() { return pendingReleaseChanged_; }
    sigc::signal<void()>& signal_mode_changed() { return modeChanged_; }
    sigc::signal<void()>& signal_key_refused_changed() { return keyRefusedChanged_; }

  private:
    friend class AgentToolCall;

    AgentSession(const std::shared_ptr<TerminalSession>& session, OpenSessions openSessions,
                 AppSettings& settings);

    // The tool calls' access to the state.
    void append(Event event);
    void setPendingApproval(std::shared_ptr<ApprovalRequest> request);
    // Adds the allow-list entries of an always-allowed command run in the directory, when it
    // may be remembered at all.
    void allowProgram(const std::string& command, const std::optional<std::string>& directory);
    void setPendingRelease(std::shared_ptr<OutputRelease> release);

    // The conversation loop.
    void requestStep(const std::shared_ptr<AgentTurnState>& turn);
    void replyArrived(const std::shared_ptr<AgentTurnState>& turn, AgentTurn reply);
    void bookReply(const AgentTurnState& turn, const AgentTurn& reply);
    void runToolUses(const std::shared_ptr<AgentTurnState>& turn);
    void finishToolUses(const std::shared_ptr<AgentTurnState>& turn);
    void endTurn(const std::shared_ptr<AgentTurnState>& turn);
    void setRunning(bool running);
    void setKeyRefused(bool refused);
    void appendMessage(AgentMessage message);

    std::weak_ptr<TerminalSession> session_;
    OpenSessions openSessions_;
    AppSettings& settings_;

    std::vector<Event> transcript_;
    bool isRunning_ = false;
    TokenUsage usage_;
    RateLimitSnapshot rateLimits_;
    std::string usageModel_;
    std::shared_ptr<ApprovalRequest> pendingApproval_;
    std::shared_ptr<OutputRelease> pendingRelease_;
    AgentPermissionMode mode_;
    std::vector<AgentMessage> messages_;
    // The same messages as the requests carry them.
    WireConversation wireMessages_;
    ConversationCost cost_;
    std::set<std::string> sessionAllowed_;
    bool keyRefused_ = false;
    std::shared_ptr<APIKeyCache> apiKey_;
    ScopedConnection keyChanged_;
    // The current or last turn; kept until the next send replaces it.
    std::shared_ptr<AgentTurnState> turn_;
    std::chrono::milliseconds commandTimeout_ = std::chrono::minutes(5);

    sigc::signal<void(std::size_t)> eventAppended_;
    sigc::signal<void()> transcriptCleared_;
    sigc::signal<void()> isRunningChanged_;
    sigc::signal<void()> usageChanged_;
    sigc::signal<void()> rateLimitsChanged_;
    sigc::signal<void()> usageModelChanged_;
    sigc::signal<void()> pendingApprovalChanged_;
    sigc::signal<void()> pendingReleaseChanged_;
    sigc::signal<void()> modeChanged_;
    sigc::signal<void()> keyRefusedChanged_;
};

}  // namespace quorvel
