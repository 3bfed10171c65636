/*
 * Loads the six settings from the user defaults into fields at construction. Each setter updates
 * its field, writes the key back, and only then emits that setting's signal if the value differed,
 * so listeners already find the new value stored.
 */
#include "core/store/AppSettings.h"

#include <utility>

namespace quorvel {

namespace {

// Claude unless the user chose the on-device model: Linux desktops ship no such model, so a
// default on it could never answer.
AssistantBackend readAssistantBackend(const UserDefaults& defaults) {
    // Any stored text other than exactly onDevice, a missing key included, gives claude.
    auto text = defaults.string(AppSettings::kAssistantBackendKey);
    return text && *text == rawValue(AssistantBackend::onDevice) ? AssistantBackend::onDevice
                                                                 : AssistantBackend::claude;
}

AgentPermissionMode readAgentDefaultMode(const UserDefaults& defaults) {
    auto text = defaults.string(AppSettings::kAgentDefaultModeKey);
    // A missing key, or a raw value that names no mode, falls back to autoReadOnly.
    auto mode = text ? agentPermissionModeFromRawValue(*text) : std::nullopt;
    return mode.value_or(AgentPermissionMode::autoReadOnly);
}

}  // namespace

AppSettings::AppSettings(std::shared_ptr<UserDefaults> defaults)
    : defaults_(std::move(defaults)),
      assistantBackend_(readAssistantBackend(*defaults_)),
      claudeModel_(defaults_->string(kClaudeModelKey).value_or(kDefaultClaudeModel)),
      claudeWorkspaceID_(defaults_->string(kClaudeWorkspaceIDKey).value_or("")),
      shareTerminalContext_(defaults_->boolean(kShareTerminalContextKey).value_or(false)),
      agentDefaultMode_(readAgentDefaultMode(*defaults_)),
      optionAsMetaKey_(defaults_->boolean(kOptionAsMetaKeyKey).value_or(false)) {}

void AppSettings::setAssistantBackend(AssistantBackend value) {
    // The comparison runs before the write, so setting an unchanged value still stores it but
    // emits nothing.
    bool changed = assign(assistantBackend_, value);
    defaults_->setString(kAssistantBackendKey, std::string(rawValue(assistantBackend_)));
    if (changed) assistantBackendChanged_.emit();
}

void AppSettings::setClaudeModel(const std::string& value) {
    bool changed = assign(claudeModel_, value);
    defaults_->setString(kClaudeModelKey, claudeModel_);
    if (changed) claudeModelChanged_.emit();
}

void AppSettings::setClaudeWorkspaceID(const std::string& value) {
    bool changed = assign(claudeWorkspaceID_, value);
    defaults_->setString(kClaudeWorkspaceIDKey, claudeWorkspaceID_);
    if (changed) claudeWorkspaceIDChanged_.emit();
}

void AppSettings::setShareTerminalContext(bool value) {
    bool changed = assign(shareTerminalContext_, value);
    defaults_->setBoolean(kShareTerminalContextKey, shareTerminalContext_);
    if (changed) shareTerminalContextChanged_.emit();
}

void AppSettings::setAgentDefaultMode(AgentPermissionMode value) {
    bool changed = assign(agentDefaultMode_, value);
    defaults_->setString(kAgentDefaultModeKey, std::string(rawValue(agentDefaultMode_)));
    if (changed) agentDefaultModeChanged_.emit();
}

void AppSettings::setOptionAsMetaKey(bool value) {
    bool changed = assign(optionAsMetaKey_, value);
    defaults_->setBoolean(kOptionAsMetaKeyKey, optionAsMetaKey_);
    if (changed) optionAsMetaKeyChanged_.emit();
}

}  // namespace quorvel
