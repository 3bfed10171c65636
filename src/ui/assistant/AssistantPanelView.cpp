#include "ui/assistant/AssistantPanelView.h"

#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include "core/assistant/AssistantContext.h"
#include "core/assistant/CommandAssistant.h"
#include "core/store/APIKeyStore.h"
#include "core/store/AppSettings.h"
#include "core/tab/Tab.h"
#include "core/ssh/HostToolRunner.h"
#include "core/terminal/TerminalSession.h"
#include "base/Task.h"
#include "platform/UserDefaults.h"
#include "ui/assistant/PanelDivider.h"
#include "ui/assistant/SuggestionPanelView.h"
#include "ui/assistant/agent/AgentChatView.h"
#include "ui/layout/ElasticPane.h"

namespace quorvel {

AssistantPanelServices AssistantPanelServices::standard(AppSettings& settings,
                                                        AgentSession::OpenSessions openSessions) {
    return {[] { return readAPIKey(kAPIKeyAccount); },
            [&settings] { return makeCommandAssistant(settings); }, settings.defaults(),
            std::move(openSessions)};
}

AssistantPanelView::AssistantPanelView(Tab& tab, AppSettings& settings, ModelContext& snippets,
                                       AssistantPanelServices services,
                                       std::function<void(const std::string&)> insert)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      tab_(tab),
      session_(tab.sharedSession()),
      settings_(settings),
      snippets_(snippets),
      services_(std::move(services)),
      insert_(std::move(insert)),
      height_(services_.defaults),
      choice_(std::make_shared<int>(0)) {
    backendChanged_ = settings_.signal_assistant_backend_changed().connect([this] { choose(); });
    // A key saved or removed in the settings counts at once, not only the next time it shows.
    keyChanged_ = settings_.signal_api_key_changed().connect([this] { choose(); });
    heightChanged_ = height_.signal_changed().connect([this] { applyHeight(); });
    choose();
}

AssistantPanelView::~AssistantPanelView() {
    backendChanged_.disconnect();
    keyChanged_.disconnect();
    heightChanged_.disconnect();
}

void AssistantPanelView::choose() {
    // The tab gets its conversation whatever the panel shows, so it is there when the agent is.
    tab_.agent(services_.openSessions, settings_);
    const int choice = ++*choice_;
    if (settings_.assistantBackend() != AssistantBackend::claude) {
        show(Content::suggestions);
        return;
    }
    std::weak_ptr<int> current = choice_;
    runInBackground<bool>(
        [read = services_.readKey](const CancellationToken&) {
            auto key = read();
            return key && !key->empty();
        },
        [this, current, choice](bool keyStored) {
            auto alive = current.lock();
            if (!alive || *alive != choice) return;
            show(keyStored ? Content::agent : Content::suggestions);
        },
        // A keychain that cannot be read holds no key the agent could use.
        [this, current, choice](std::exception_ptr) {
            auto alive = current.lock();
            if (!alive || *alive != choice) return;
            show(Content::suggestions);
        })
        .detach();
}

void AssistantPanelView::show(Content content) {
    if (content == content_) return;
    content_ = content;
    while (auto* child = get_first_child()) remove(*child);
    suggestions_ = nullptr;
    agent_ = nullptr;
    agentPane_ = nullptr;
    if (content == Content::suggestions) showSuggestions();
    if (content == Content::agent) showAgent();
    applyHeight();
}

void AssistantPanelView::showSuggestions() {
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    suggestions_ = Gtk::make_managed<SuggestionPanelView>(
        [session = session_, &settings = settings_] {
            return AssistantContext::of(*session, settings.shareTerminalContext());
        },
        services_.makeAssistant,
        insert_, snippets_);
    append(*suggestions_);
}

void AssistantPanelView::showAgent() {
    agent_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    agent_->append(*Gtk::make_managed<PanelDivider>(height_));
    auto* chat = Gtk::make_managed<AgentChatView>(
        tab_.agent(services_.openSessions, settings_), session_->toolRunner()->displayName());
    chat->set_vexpand(true);
    agent_->append(*chat);
    agentPane_ = Gtk::make_managed<ElasticPane>(Gtk::Orientation::VERTICAL, *agent_);
    append(*agentPane_);
}

// The agent panel wants the stored height and gives way down to the smallest one where the
// window is short; the suggestion panel is as high as its content.
void AssistantPanelView::applyHeight() {
    if (agentPane_)
        agentPane_->setSize(static_cast<int>(AssistantPanelHeight::kMinimumPoints),
                            static_cast<int>(height_.shown()));
}

}  // namespace quorvel
