#include "ui/assistant/SettingsView.h"

#include <gtkmm/eventcontrollerkey.h>

#include "base/Translation.h"
#include "core/store/AppSettings.h"
#include "ui/common/AcceleratorLabel.h"
#include "ui/common/AccessibleName.h"

namespace quorvel {

namespace {

struct ModeText {
    AgentPermissionMode mode;
    const char* title;
    const char* description;
};

constexpr std::array<ModeText, 3> kModes{{
    {AgentPermissionMode::ask, N_("Ask every time"), N_("Every command waits for your approval.")},
    {AgentPermissionMode::autoReadOnly, N_("Auto-run read-only"),
     N_("Inspecting the host runs freely. Writes, installs and sudo ask first.")},
    {AgentPermissionMode::autoRun, N_("Auto-run everything"),
     N_("The agent works unattended. Only catastrophic commands stop for approval.")},
}};

constexpr std::array<const char*, 2> kBackendTitles{N_("On-device model"), N_("Claude API")};

constexpr const char* kKeyPrompt = "sk-ant-…";
constexpr const char* kStoredKeyPrompt = N_("A key is saved; type a new one to replace it");

void setStatus(Gtk::Label& label, const std::optional<std::string>& text) {
    label.set_visible(text.has_value());
    label.set_text(text.value_or(""));
}

// The radio buttons of one choice, stacked, the first one leading the group. The group is one
// stop for Tab; the arrow keys pick within it, as in every radio group. A screen reader hears
// radio buttons in a group named name: GTK gives grouped check buttons the check box role.
Gtk::Box& choiceBox(Gtk::CheckButton* buttons, std::size_t count, const char* const* titles,
                    const char* name) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    // Roles are set before anything is said about the widgets: they stay as first told.
    g_object_set(box->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_RADIO_GROUP, nullptr);
    setAccessibleName(*box, name);
    for (std::size_t index = 0; index < count; ++index) {
        g_object_set(buttons[index].gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_RADIO, nullptr);
        buttons[index].set_label(_(titles[index]));
        if (index > 0) buttons[index].set_group(buttons[0]);
        box->append(buttons[index]);
        auto keys = Gtk::EventControllerKey::create();
        keys->signal_key_pressed().connect(
            [buttons, count, index](guint keyval, guint, Gdk::ModifierType) {
                const bool back = keyval == GDK_KEY_Up || keyval == GDK_KEY_Left;
                const bool ahead = keyval == GDK_KEY_Down || keyval == GDK_KEY_Right;
                if (!back && !ahead) return false;
                // An insensitive choice is passed over, as GTK's own focus chain does.
                std::size_t next = index;
                do {
                    next = back ? (next + count - 1) % count : (next + 1) % count;
                } while (next != index && !buttons[next].get_sensitive());
                buttons[next].set_active(true);
                buttons[next].grab_focus();
                return true;
            },
            false);
        buttons[index].add_controller(keys);
    }
    box->set_margin_top(6);
    box->set_margin_bottom(6);
    return *box;
}

// libadwaita's combo row shows its choice in a list of one item, which a screen reader reads
// as a list without a name; the row's description says the choice instead.
void hideShownChoice(GtkWidget* widget) {
    for (auto* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child)) continue;
        if (GTK_IS_LIST_VIEW(child))
            gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                        -1);
        else
            hideShownChoice(child);
    }
}

}  // namespace

SettingsView::SettingsView(std::shared_ptr<SettingsForm> form)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12), form_(std::move(form)) {
    set_margin(16);
    set_size_request(kWidthPoints - 2 * 16, -1);
    buildTerminal();
    buildCommandAssistant();
    buildAgent();
    buildClaudeAPI();
    connectSettings();
    showSettings();
    showFormState();
}

SettingsView::~SettingsView() = default;

GtkWidget* SettingsView::group(Gtk::Box& box, const char* title, const char* listName) {
    GtkWidget* group = adw_preferences_group_new();
    if (title) adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(group), title);
    box.append(*Glib::wrap(group));
    if (!title) nameUntitledGroupLists(*Glib::wrap(group), listName);
    return group;
}

void SettingsView::statusLabel(Gtk::Label& label) {
    label.set_hexpand(true);
    label.set_xalign(1);
    label.set_wrap(true);
    label.set_max_width_chars(1);
    label.add_css_class("dim-label");
}

GtkWidget* SettingsView::row(GtkWidget* group, const char* title, Gtk::Widget* suffix) {
    GtkWidget* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
    if (suffix) {
        suffix->set_valign(Gtk::Align::CENTER);
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), GTK_WIDGET(suffix->gobj()));
    }
    // Tab goes straight to the control rather than stopping on its row first; a row whose
    // control is a switch is made focusable again, as it toggles the switch.
    gtk_widget_set_focusable(row, false);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
    return row;
}

void SettingsView::switchRow(GtkWidget* group, const char* title, Gtk::Switch& control) {
    GtkWidget* row = this->row(group, title, &control);
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), GTK_WIDGET(control.gobj()));
    gtk_widget_set_focusable(row, true);
}

void SettingsView::note(GtkWidget* group, Gtk::Label& label, const Glib::ustring& text,
                        const char* style) {
    label.set_text(text);
    label.set_wrap(true);
    label.set_xalign(0);
    label.set_max_width_chars(1);
    label.set_hexpand(true);
    label.add_css_class(style);
    label.add_css_class("dim-label");
    label.set_margin_top(6);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), GTK_WIDGET(label.gobj()));
}

void SettingsView::buildTerminal() {
    GtkWidget* terminal = group(*this, _("Terminal"));
    switchRow(terminal, _("Use Alt as Meta Key"), optionAsMeta_);
    note(
        terminal, optionNote_,
        compose(_("Off: Alt types the characters of your keyboard layout — @, [ ], { }, | and ~ "
                  "on a German keyboard. On: Alt sends Escape, for Emacs-style shortcuts. Alt+Left "
                  "and Alt+Right jump by word either way. View → Use Alt as Meta Key (%1) "
                  "toggles this too."),
                {actionAcceleratorLabel("app.toggle-option-as-meta")}),
        "caption");
    optionAsMeta_.property_active().signal_changed().connect([this] {
        if (!showing_) form_->settings().setOptionAsMetaKey(optionAsMeta_.get_active());
    });
}

void SettingsView::buildCommandAssistant() {
    GtkWidget* assistant = group(*this, _("Command Assistant"));
    row(assistant, _("Backend"),
        &choiceBox(backends_.data(), backends_.size(), kBackendTitles.data(), _("Backend")));
    for (std::size_t index = 0; index < backends_.size(); ++index) {
        backends_[index].signal_toggled().connect([this, index] {
            if (!showing_ && backends_[index].get_active())
                form_->settings().setAssistantBackend(kAllAssistantBackends[index]);
        });
    }
    // The on-device choice stays in view, insensitive, with what keeps it from working.
    if (auto reason = form_->onDeviceUnavailable()) {
        backends_[0].set_sensitive(false);
        note(assistant, backendNote_, *reason, "caption");
    }
    switchRow(assistant, _("Include recent terminal output in requests"), shareContext_);
    shareContext_.property_active().signal_changed().connect([this] {
        if (!showing_) form_->settings().setShareTerminalContext(shareContext_.get_active());
    });
}

void SettingsView::buildAgent() {
    GtkWidget* agent = group(*this, _("Agent"));
    std::array<const char*, 3> titles{};
    for (std::size_t index = 0; index < kModes.size(); ++index) titles[index] = kModes[index].title;
    row(agent, _("New conversations start in"),
        &choiceBox(modes_.data(), modes_.size(), titles.data(), _("New conversations start in")));
    for (std::size_t index = 0; index < modes_.size(); ++index) {
        modes_[index].signal_toggled().connect([this, index] {
            if (!showing_ && modes_[index].get_active())
                form_->settings().setAgentDefaultMode(kModes[index].mode);
        });
    }
    note(agent, modeDescription_, "", "body");
    modeDescription_.remove_css_class("body");
    note(agent, agentNote_,
         _("Each session can switch mode from the panel. The agent needs the Claude API backend — "
           "the on-device model only suggests commands."),
         "caption");
}

// The key buttons and the refresh row sit between the rows, so the section is three
// groups with the two blocks between them.
void SettingsView::buildClaudeAPI() {
    auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    append(*section);
    GtkWidget* keyGroup = group(*section, _("Claude API"));
    keyField_.set_show_peek_icon(true);
    keyField_.set_hexpand(true);
    keyField_.set_size_request(240, -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(keyField_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   _("API key"), -1);
    row(keyGroup, _("API key"), &keyField_);
    keyField_.signal_changed().connect([this] {
        if (!showing_) form_->setAPIKey(keyField_.get_text());
    });
    g_signal_connect(keyField_.gobj(), "activate",
                     G_CALLBACK(+[](GtkPasswordEntry*, gpointer self) {
                         static_cast<SettingsView*>(self)->form_->saveKey();
                     }),
                     this);

    auto* keyButtons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    for (auto* button : {&saveKey_, &removeKey_}) {
        button->set_valign(Gtk::Align::CENTER);
        keyButtons->append(*button);
    }
    statusLabel(keyStatus_);
    keyButtons->append(keyStatus_);
    section->append(*keyButtons);
    saveKey_.signal_clicked().connect([this] { form_->saveKey(); });
    removeKey_.signal_clicked().connect([this] { form_->removeKey(); });

    GtkWidget* modelGroup = group(*section, nullptr, _("Model"));
    modelNames_ = gtk_string_list_new(nullptr);
    modelPicker_ = ADW_COMBO_ROW(adw_combo_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(modelPicker_), _("Model"));
    adw_combo_row_set_model(modelPicker_, G_LIST_MODEL(modelNames_));
    g_object_unref(modelNames_);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(modelGroup), GTK_WIDGET(modelPicker_));
    hideShownChoice(GTK_WIDGET(modelPicker_));
    g_signal_connect(modelPicker_, "notify::selected",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                         auto* view = static_cast<SettingsView*>(self);
                         view->describeModel();
                         if (view->showing_) return;
                         view->form_->pickEntry(adw_combo_row_get_selected(view->modelPicker_));
                     }),
                     this);

    auto* refreshRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    refresh_.set_valign(Gtk::Align::CENTER);
    refreshRow->append(refresh_);
    statusLabel(modelStatus_);
    modelStatus_.set_xalign(0);
    refreshRow->append(modelStatus_);
    section->append(*refreshRow);
    refresh_.signal_clicked().connect([this] { form_->refreshModels(); });

    GtkWidget* workspaceGroup = group(*section, nullptr, _("Workspace ID"));
    workspace_.set_placeholder_text(_("wrkspc_… (only for identity-linked keys)"));
    workspace_.set_hexpand(true);
    workspace_.set_size_request(240, -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(workspace_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   _("Workspace ID"), -1);
    row(workspaceGroup, _("Workspace ID"), &workspace_);
    workspace_.signal_changed().connect([this] {
        if (!showing_) form_->settings().setClaudeWorkspaceID(workspace_.get_text());
    });
}

// The form follows the settings also when they change elsewhere (the View menu's item).
void SettingsView::connectSettings() {
    auto& settings = form_->settings();
    for (auto* signal : {&settings.signal_option_as_meta_key_changed(),
                         &settings.signal_assistant_backend_changed(),
                         &settings.signal_share_terminal_context_changed(),
                         &settings.signal_agent_default_mode_changed(),
                         &settings.signal_claude_workspace_id_changed()})
        connections_.push_back(signal->connect([this] { showSettings(); }));
    connections_.push_back(
        settings.signal_claude_model_changed().connect([this] { showModels(); }));
    connections_.push_back(form_->signal_changed().connect([this] { showFormState(); }));
}

void SettingsView::showSettings() {
    auto& settings = form_->settings();
    showing_ = true;
    optionAsMeta_.set_active(settings.optionAsMetaKey());
    for (std::size_t index = 0; index < backends_.size(); ++index)
        if (kAllAssistantBackends[index] == settings.assistantBackend())
            backends_[index].set_active(true);
    shareContext_.set_active(settings.shareTerminalContext());
    for (std::size_t index = 0; index < modes_.size(); ++index) {
        if (kModes[index].mode != settings.agentDefaultMode()) continue;
        modes_[index].set_active(true);
        modeDescription_.set_text(_(kModes[index].description));
    }
    // Rewriting the text the user is typing would move the cursor.
    if (workspace_.get_text().raw() != settings.claudeWorkspaceID())
        workspace_.set_text(settings.claudeWorkspaceID());
    showing_ = false;
}

void SettingsView::showFormState() {
    showing_ = true;
    if (keyField_.get_text().raw() != form_->apiKey()) keyField_.set_text(form_->apiKey());
    keyField_.property_placeholder_text() = form_->keyStored() ? _(kStoredKeyPrompt) : kKeyPrompt;
    showing_ = false;
    saveKey_.set_sensitive(form_->canSaveKey());
    removeKey_.set_sensitive(form_->canRemoveKey());
    setStatus(keyStatus_, form_->keyStatus());
    refresh_.set_label(form_->isRefreshing() ? _("Refreshing…") : _("Refresh Model List"));
    refresh_.set_sensitive(!form_->isRefreshing());
    setStatus(modelStatus_, form_->modelStatus());
    showModels();
}

// The list is replaced in one splice, then the setting's entry selected.
void SettingsView::showModels() {
    showing_ = true;
    auto entries = form_->pickerEntries();
    std::vector<const char*> names;
    for (const auto& entry : entries) names.push_back(entry.c_str());
    names.push_back(nullptr);
    gtk_string_list_splice(modelNames_, 0, g_list_model_get_n_items(G_LIST_MODEL(modelNames_)),
                           names.data());
    adw_combo_row_set_selected(modelPicker_, static_cast<guint>(form_->selectedPickerEntry()));
    showing_ = false;
    describeModel();
}

// A screen reader hears the chosen model with the picker's name.
void SettingsView::describeModel() {
    const char* chosen =
        gtk_string_list_get_string(modelNames_, adw_combo_row_get_selected(modelPicker_));
    setAccessibleDescription(*Glib::wrap(GTK_WIDGET(modelPicker_)), chosen ? chosen : "");
}

}  // namespace quorvel
