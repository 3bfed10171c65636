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
    keyRefusedChanged_ = sigc::connection();
    keyRefusedBar_ = nullptr;
    if (content == Content::setup) showSetup();
    if (content == Content::suggestions) showSuggestions();
    if (content == Content::agent) showAgent();
    applyHeight();
}

// A message and the way to Settings beside it.
Gtk::Box* AssistantPanelView::settingsRow(const std::string& text, Gtk::Label*& message,
                                          Gtk::Button*& button) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_margin(12);
    message = Gtk::make_managed<Gtk::Label>(text);
    message->set_wrap(true);
    message->set_xalign(0);
    message->set_hexpand(true);
    button = Gtk::make_managed<Gtk::Button>(_("Open Preferences"));
    button->set_action_name("app.show-settings");
    button->set_valign(Gtk::Align::CENTER);
    row->append(*message);
    row->append(*button);
    return row;
}

// One message and the way to Settings: nothing else in the panel could work meanwhile.
void AssistantPanelView::showSetup() {
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    Gtk::Label* message = nullptr;
    Gtk::Button* settings = nullptr;
    auto* row = settingsRow(setupMessage_, message, settings);
    message->add_css_class("dim-label");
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
    auto conversation = tab_.agent(services_.openSessions, settings_);
    // A refused key stops every request as a missing one does, so it offers the same way on;
    // the conversation stays in sight above the input.
    Gtk::Label* message = nullptr;
    Gtk::Button* button = nullptr;
    keyRefusedBar_ = settingsRow(_("The Claude API refused the stored API key."), message, button);
    keyRefusedBar_->add_css_class("agent-key-refused");
    message->add_css_class("error");
    keyRefusedBar_->set_visible(conversation->keyRefused());
    keyRefusedChanged_ = conversation->signal_key_refused_changed().connect(
        [this, weak = std::weak_ptr(conversation)] {
            if (auto conversation = weak.lock())
                keyRefusedBar_->set_visible(conversation->keyRefused());
        });
    agent_->append(*keyRefusedBar_);
    auto* chat =
        Gtk::make_managed<AgentChatView>(conversation, tab_.session().toolRunner()->displayName());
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
