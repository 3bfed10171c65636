#include "ui/assistant/AssistantPanelView.h"

#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>

#include "base/Task.h"
#include "base/Translation.h"
#include "core/assistant/AssistantContext.h"
#include "core/assistant/CommandAssistant.h"
#include "core/assistant/FoundationModelsAssistant.h"
#include "core/ssh/HostToolRunner.h"
#include "core/store/APIKeyStore.h"
#include "core/store/AppSettings.h"
#include "core/tab/Tab.h"
#include "core/terminal/TerminalSession.h"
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
            std::move(openSessions),
            [] {
                return FoundationModelsAssistant::unavailableMessage(
                    *OnDeviceLanguageModel::systemDefault());
            }};
}

AssistantPanelView::AssistantPanelView(Tab& tab, AppSettings& settings, ModelContext& snippets,
                                       AssistantPanelServices services,
                                       std::function<void(const std::string&)> insert)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      tab_(tab),
      settings_(settings),
      snippets_(snippets),
      services_(std::move(services)),
      insert_(std::move(insert)),
      height_(services_.defaults) {
    backendChanged_ = settings_.signal_assistant_backend_changed().connect([this] { choose(); });
    // A key saved or removed in the settings counts at once, not only the next time it shows.
    keyChanged_ = settings_.signal_api_key_changed().connect([this] { choose(); });
    heightChanged_ = height_.signal_changed().connect([this] { applyHeight(); });
    choose();
}

AssistantPanelView::~AssistantPanelView() = default;

void AssistantPanelView::choose() {
    // The tab gets its conversation whatever the panel shows, so it is there when the agent is.
    tab_.agent(services_.openSessions, settings_);
    const int choice = ++choice_;
    const auto backend = settings_.assistantBackend();
    if (backend != AssistantBackend::claude) {
        auto unavailable =
            services_.onDeviceUnavailable ? services_.onDeviceUnavailable() : std::nullopt;
        show(AssistantPanelChoice::choose(backend, false, unavailable));
        return;
    }
    auto claude = [](bool keyStored) {
        return AssistantPanelChoice::choose(AssistantBackend::claude, keyStored, std::nullopt);
    };
    runInBackground<bool>(
        [read = services_.readKey](const CancellationToken&) {
            auto key = read();
            return key && !key->empty();
        },
        lifeline_.guard([this, choice, claude](bool keyStored) {
            if (choice == choice_) show(claude(keyStored));
        }),
        // A keychain that cannot be read holds no key the agent could use.
        lifeline_.guard([this, choice, claude](std::exception_ptr) {
            if (choice == choice_) show(claude(false));
        }))
        .release();
}

void AssistantPanelView::show(const AssistantPanelChoice& choice) {
    using Kind = AssistantPanelChoice::Kind;
    const Content content = choice.kind == Kind::agent         ? Content::agent
                            : choice.kind == Kind::suggestions ? Content::suggestions
                                                               : Content::setup;
    if (content == content_ && choice.message == setupMessage_) return;
    content_ = content;
    setupMessage_ = choice.message;
    while (auto* child = get_first_child()) remove(*child);
    suggestions_ = nullptr;
    agent_ = nullptr;
    agentPane_ = nullptr;
    if (content == Content::setup) showSetup();
    if (content == Content::suggestions) showSuggestions();
    if (content == Content::agent) showAgent();
    applyHeight();
}

// One message and the way to Settings: nothing else in the panel could work meanwhile.
void AssistantPanelView::showSetup() {
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_margin(12);
    auto* message = Gtk::make_managed<Gtk::Label>(setupMessage_);
    message->set_wrap(true);
    message->set_xalign(0);
    message->set_hexpand(true);
    message->add_css_class("dim-label");
    auto* settings = Gtk::make_managed<Gtk::Button>(_("Open Settings…"));
    settings->set_action_name("app.show-settings");
    settings->set_valign(Gtk::Align::CENTER);
    row->append(*message);
    row->append(*settings);
    // As the suggestion panel's field does: the panel on screen has the keyboard, and Escape
    // hands it back to the terminal.
    settings->signal_map().connect([settings] { settings->grab_focus(); });
    append(*row);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [row](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape) return false;
            row->activate_action("win.focus-terminal");
            return true;
        },
        false);
    row->add_controller(keys);
}

void AssistantPanelView::showSuggestions() {
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    suggestions_ = Gtk::make_managed<SuggestionPanelView>(
        [&tab = tab_, &settings = settings_] {
            return AssistantContext::of(tab.session(), settings.shareTerminalContext());
        },
        services_.makeAssistant, insert_, snippets_);
    append(*suggestions_);
}

void AssistantPanelView::showAgent() {
    agent_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    agent_->append(*Gtk::make_managed<PanelDivider>(height_));
    auto* chat = Gtk::make_managed<AgentChatView>(tab_.agent(services_.openSessions, settings_),
                                                  tab_.session().toolRunner()->displayName());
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
