#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Lifeline.h"
#include "base/ScopedConnection.h"
#include "core/assistant/AssistantPanelChoice.h"
#include "core/assistant/SuggestionPanelModel.h"
#include "core/assistant/agent/AgentSession.h"
#include "ui/assistant/AssistantPanelHeight.h"

namespace quorvel {

class AppSettings;
class ElasticPane;
class ModelContext;
class SuggestionPanelView;
class Tab;
class UserDefaults;

// What the assistant panel uses beyond the tab and the settings.
struct AssistantPanelServices {
    // Blocks on the keychain; run on a worker thread.
    std::function<std::optional<std::string>()> readKey;
    SuggestionPanelModel::MakeAssistant makeAssistant;
    std::shared_ptr<UserDefaults> defaults;
    // The tabs the agent can reach.
    AgentSession::OpenSessions openSessions;
    // Why the on-device model cannot answer, in the panel's words; none when it can.
    std::function<std::optional<std::string>()> onDeviceUnavailable;

    // The program's keychain item and the backends the settings choose.
    static AssistantPanelServices standard(AppSettings& settings,
                                           AgentSession::OpenSessions openSessions);
};

// The assistant under a tab's terminal: the agent chat while the backend is Claude and a key
// is stored, the one-command assistant on an on-device model that can answer, otherwise the
// one thing in the way (no key, no model) with a button to Settings. It follows the backend setting
// at once; whether a key is stored is read again each time it chooses (when it comes on screen,
// when the backend changes and when the settings window stores or removes the key), off the main
// thread. The agent's conversation stays with the tab
// whatever the panel shows; the suggestion panel's state goes with it.
class AssistantPanelView : public Gtk::Box {
  public:
    enum class Content { none, agent, suggestions, setup };

    // insert types a text into the tab's terminal and gives it the keyboard.
    AssistantPanelView(Tab& tab, AppSettings& settings, ModelContext& snippets,
                       AssistantPanelServices services,
                       std::function<void(const std::string&)> insert);
    ~AssistantPanelView() override;

    Content content() const { return content_; }
    // The shown suggestion panel, or null.
    SuggestionPanelView* suggestionPanel() { return suggestions_; }
    // The shown agent panel (the divider and the chat), or null.
    Gtk::Box* agentPanel() { return agent_; }
    // The line that offers Settings after the service refused the key, while the agent shows.
    Gtk::Box* keyRefusedBar() { return keyRefusedBar_; }
    // What the setup content says, empty while another content shows.
    const std::string& setupMessage() const { return setupMessage_; }
    AssistantPanelHeight& height() { return height_; }

  private:
    void choose();
    void show(const AssistantPanelChoice& choice);
    static Gtk::Box* settingsRow(const std::string& text, Gtk::Label*& message,
                                 Gtk::Button*& button);
    void showSetup();
    void showSuggestions();
    void showAgent();
    void applyHeight();

    Tab& tab_;
    AppSettings& settings_;
    ModelContext& snippets_;
    AssistantPanelServices services_;
    std::function<void(const std::string&)> insert_;
    AssistantPanelHeight height_;
    Content content_ = Content::none;
    std::string setupMessage_;
    SuggestionPanelView* suggestions_ = nullptr;
    Gtk::Box* agent_ = nullptr;
    ElasticPane* agentPane_ = nullptr;
    Gtk::Box* keyRefusedBar_ = nullptr;
    // Answers of keychain reads that a later choice overtook are dropped.
    int choice_ = 0;
    ScopedConnection backendChanged_;
    ScopedConnection keyChanged_;
    ScopedConnection heightChanged_;
    ScopedConnection keyRefusedChanged_;
    Lifeline lifeline_;
};

}  // namespace quorvel
