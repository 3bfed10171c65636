#pragma once

#include <sigc++/signal.h>

#include <memory>
#include <string>

#include "core/store/AgentPermissionMode.h"
#include "core/store/AssistantBackend.h"
#include "platform/UserDefaults.h"

namespace quorvel {

// The six user settings. They are read once from the user defaults at creation; every set
// writes its key straight back. A set with a different value emits that setting's changed
// signal; a set with an equal value writes again but stays silent. Main thread only.
class AppSettings {
  public:
    static constexpr const char* kAssistantBackendKey = "assistantBackend";
    static constexpr const char* kClaudeModelKey = "claudeModel";
    static constexpr const char* kClaudeWorkspaceIDKey = "claudeWorkspaceID";
    static constexpr const char* kShareTerminalContextKey = "shareTerminalContext";
    static constexpr const char* kAgentDefaultModeKey = "agentDefaultMode";
    static constexpr const char* kOptionAsMetaKeyKey = "optionAsMetaKey";
    static constexpr const char* kDefaultClaudeModel = "claude-opus-5";

    explicit AppSettings(std::shared_ptr<UserDefaults> defaults);
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    AssistantBackend assistantBackend() const { return assistantBackend_; }
    const std::string& claudeModel() const { return claudeModel_; }
    const std::string& claudeWorkspaceID() const { return claudeWorkspaceID_; }
    bool shareTerminalContext() const { return shareTerminalContext_; }
    AgentPermissionMode agentDefaultMode() const { return agentDefaultMode_; }
    bool optionAsMetaKey() const { return optionAsMetaKey_; }

    void setAssistantBackend(AssistantBackend value);
    void setClaudeModel(const std::string& value);
    void setClaudeWorkspaceID(const std::string& value);
    void setShareTerminalContext(bool value);
    void setAgentDefaultMode(AgentPermissionMode value);
    void setOptionAsMetaKey(bool value);

    sigc::signal<void()>& signal_assistant_backend_changed() { return assistantBackendChanged_; }
    sigc::signal<void()>& signal_claude_model_changed() { return claudeModelChanged_; }
    sigc::signal<void()>& signal_claude_workspace_id_changed() { return claudeWorkspaceIDChanged_; }
    sigc::signal<void()>& signal_share_terminal_context_changed() {
        return shareTerminalContextChanged_;
    }
    sigc::signal<void()>& signal_agent_default_mode_changed() { return agentDefaultModeChanged_; }
    sigc::signal<void()>& signal_option_as_meta_key_changed() { return optionAsMetaKeyChanged_; }
    // The settings window stored or removed the API key; the key itself stays in the keychain.
    sigc::signal<void()>& signal_api_key_changed() { return apiKeyChanged_; }

    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }

  private:
    template <class T>
    static bool assign(T& field, const T& value) {
        bool changed = !(field == value);
        field = value;
        return changed;
    }

    std::shared_ptr<UserDefaults> defaults_;
    AssistantBackend assistantBackend_;
    std::string claudeModel_;
    std::string claudeWorkspaceID_;
    bool shareTerminalContext_;
    AgentPermissionMode agentDefaultMode_;
    bool optionAsMetaKey_;

    sigc::signal<void()> assistantBackendChanged_;
    sigc::signal<void()> claudeModelChanged_;
    sigc::signal<void()> claudeWorkspaceIDChanged_;
    sigc::signal<void()> shareTerminalContextChanged_;
    sigc::signal<void()> agentDefaultModeChanged_;
    sigc::signal<void()> optionAsMetaKeyChanged_;
    sigc::signal<void()> apiKeyChanged_;
};

}  // namespace quorvel
