/*
 * The sheet that adds or edits an SSH host, built from its UI template around HostEditorModel.
 * Each field's change calls its model setter unless showing_ is set. Each model change runs
 * showModel, which rewrites only the fields whose text differs, then redraws the problem line, the
 * error styles and the confirm button's sensitivity. showing_ keeps those writes from coming back
 * into the model as edits. A group menu is added only when groups exist.
 */
#include "ui/sidebar/HostEditorView.h"

#include <giomm/menu.h>

#include <algorithm>

#include "base/Translation.h"
#include "core/ssh/SSHNameRule.h"
#include "core/store/HostGroup.h"
#include "ui/common/ContextMenu.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/UiTemplate.h"

namespace quorvel {

namespace {
// The port field's usual bounds; showModel widens them to take in a port outside them.
constexpr double kLowestPort = 1;
constexpr double kHighestPort = 65535;
}  // namespace

std::unique_ptr<HostEditorView> HostEditorView::create(
    Gtk::Window& parent, ModelContext& context, const PendingDeletions& pending,
    std::shared_ptr<SSHHost> host, std::vector<std::shared_ptr<HostGroup>> groups) {
    return UiTemplate::create<HostEditorView>("sidebar/HostEditorView.ui", parent, context, pending,
                                              std::move(host), std::move(groups));
}

HostEditorView::HostEditorView(BaseObjectType* window, const Glib::RefPtr<Gtk::Builder>& builder,
                               Gtk::Window& parent, ModelContext& context,
                               const PendingDeletions& pending, std::shared_ptr<SSHHost> host,
                               std::vector<std::shared_ptr<HostGroup>> groups)
    : EditorSheet(window, builder, parent, host ? _("Edit Host") : _("New Host"),
                  host ? _("Save") : _("Add Host")),
      model_(context, pending, std::move(host), std::move(groups)),
      quickAdd_(builder, "quick-add"),
      name_(builder, "name"),
      hostname_(builder, "host"),
      username_(builder, "user"),
      group_(builder, "group"),
      port_(UiTemplate::widget<Gtk::SpinButton>(builder, "port")),
      chooseGroup_(UiTemplate::widget<Gtk::MenuButton>(builder, "choose-group")),
      notes_(UiTemplate::widget<Gtk::TextView>(builder, "notes")),
      problem_(UiTemplate::widget<Gtk::Label>(builder, "problem")) {
    quickAdd_.setPlaceholder(_("ssh customer@192.168.1.20"));
    name_.setPlaceholder(_("Debian A"));
    hostname_.setPlaceholder("192.168.1.20");
    username_.setPlaceholder(_("optional"));
    group_.setPlaceholder(_("optional"));
    fitLines(UiTemplate::widget<Gtk::ScrolledWindow>(builder, "notes-scroller"), notes_, 2, 4);
    buildGroupChooser();
    // Shown before the fields are connected, so filling them does not reach the model.
    showModel();

    connectField(quickAdd_, &HostEditorModel::setQuickAdd);
    connectField(name_, &HostEditorModel::setName);
    connectField(hostname_, &HostEditorModel::setHostname);
    connectField(username_, &HostEditorModel::setUsername);
    connectField(group_, &HostEditorModel::setGroup);
    port_.signal_changed().connect([this] {
        if (!showing_) model_.setPortText(port_.get_text());
    });
    notes_.get_buffer()->signal_changed().connect([this] {
        if (!showing_) model_.setNotes(notes_.get_buffer()->get_text());
    });
    model_.signal_changed().connect([this] { showModel(); });
    // Quick add is for a host still to be typed in; a saved host is edited by its fields.
    if (!model_.isNewHost()) startIn(name_);
}

void HostEditorView::connectField(EntryRowField& field,
                                  void (HostEditorModel::*setter)(std::string)) {
    // The field is captured by reference; it is a member, so it lives as long as the view and its
    // handler.
    field.signal_changed().connect([this, &field, setter] {
        if (!showing_) (model_.*setter)(field.get_text());
    });
}

void HostEditorView::buildGroupChooser() {
    if (model_.groups().empty()) return;
    actions_ = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    for (std::size_t i = 0; i < model_.groups().size(); ++i) {
        // Actions are named by index, group0, group1 and so on, so a group name never has to be a
        // valid action name.
        std::string name("group");
        name.append(std::to_string(i));
        auto group = model_.groups()[i];
        // Setting the group in the model changes it, and showModel then writes the name into the
        // group field.
        actions_->add_action(name, [this, group] { model_.setGroup(group->name()); });
        menu->append(ContextMenu::plainLabel(group->name()), std::string("editor.").append(name));
    }
    // Registered under "editor", which the "editor." prefix of each menu item points to.
    insert_action_group("editor", actions_);
    chooseGroup_.set_icon_name(SymbolIcons::iconName(SymbolIcons::kChevronDown));
    chooseGroup_.set_menu_model(menu);
    chooseGroup_.set_visible(true);
}

// Puts the model's values into the fields that differ, without feeding them back.
void HostEditorView::showModel() {
    showing_ = true;
    auto show = [](EntryRowField& field, const std::string& text) {
        // Comparing first leaves a field that already matches untouched, so the field being typed
        // in is not reset.
        if (field.get_text().raw() != text) field.set_text(text);
    };
    show(quickAdd_, model_.quickAdd());
    show(name_, model_.name());
    show(hostname_, model_.hostname());
    show(username_, model_.username());
    show(group_, model_.group());
    // A pasted port outside the field's range shows as it is, beside the reason it is refused.
    const auto port = static_cast<double>(model_.port());
    // For a model port of 70000 the range becomes 1 to 70000, so set_value keeps it instead of
    // clamping; a port of 0 gives 0 to 65535.
    port_.set_range(std::min(port, kLowestPort), std::max(port, kHighestPort));
    // The value is set only when the text parses to another port, so the user's own typing is not
    // rewritten.
    if (HostEditorModel::parsePortText(port_.get_text().raw()) != model_.port())
        port_.set_value(port);
    if (notes_.get_buffer()->get_text().raw() != model_.notes())
        notes_.get_buffer()->set_text(model_.notes());
    auto problem = model_.problem();
    // A problem from the model comes before a missing field, and one line shows only one of them.
    if (!problem) problem = model_.missingField();
    problem_.set_text(problem.value_or(""));
    problem_.set_visible(problem.has_value());
    // The refused name gets the error style.
    hostname_.setInvalid(!model_.hostname().empty() &&
                         SSHNameRule::problem(std::nullopt, model_.hostname()).has_value());
    username_.setInvalid(!model_.username().empty() &&
                         SSHNameRule::problem(model_.username(), "localhost").has_value());
    if (SSHNameRule::portProblem(model_.port()))
        port_.add_css_class("error");
    else
        port_.remove_css_class("error");
    confirmButton().set_sensitive(model_.canSave());
    // Cleared last, so the later edits of the user reach the model again.
    showing_ = false;
}

void HostEditorView::confirm() { saveAndFinish(model_); }

}  // namespace quorvel
