#include "ui/sidebar/HostEditorView.h"

#include <giomm/menu.h>

#include "core/store/HostGroup.h"
#include "ui/sidebar/SidebarContextMenu.h"
#include "ui/sidebar/SidebarIcons.h"

namespace quorvel {

namespace {
constexpr int kSheetWidthPoints = 400;
}

HostEditorView::HostEditorView(Gtk::Window& parent, ModelContext& context,
                               std::shared_ptr<SSHHost> host,
                               std::vector<std::shared_ptr<HostGroup>> groups)
    : EditorSheet(parent, host ? "Edit Host" : "New Host", host ? "Save" : "Add Host",
                  kSheetWidthPoints),
      model_(context, std::move(host), std::move(groups)) {
    quickAdd_.set_placeholder_text("ssh customer@192.168.1.20");
    name_.set_placeholder_text("Debian A");
    hostname_.set_placeholder_text("192.168.1.20");
    username_.set_placeholder_text("optional");
    port_.set_input_purpose(Gtk::InputPurpose::DIGITS);
    group_.set_placeholder_text("optional");
    problem_.set_xalign(0);
    problem_.set_wrap(true);
    problem_.add_css_class("caption");
    problem_.add_css_class("dim-label");
    fitLines(notesScroller_, notes_, 2, 4);
    buildGroupRow(groupRow_);

    addRow("Quick add", quickAdd_);
    addRow("Name", name_);
    addRow("Host", hostname_);
    addRow("User", username_);
    addRow("Port", port_);
    addRow("Group", groupRow_);
    addRow("Notes", notesScroller_);
    addRow("", problem_);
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
}

void HostEditorView::connectField(Gtk::Entry& entry, void (HostEditorModel::*setter)(std::string)) {
    entry.signal_changed().connect([this, &entry, setter] {
        if (!showing_) (model_.*setter)(entry.get_text());
    });
}

void HostEditorView::buildGroupRow(Gtk::Box& row) {
    row.append(group_);
    group_.set_hexpand(true);
    if (model_.groups().empty()) return;
    actions_ = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    for (std::size_t i = 0; i < model_.groups().size(); ++i) {
        std::string name("group");
        name.append(std::to_string(i));
        auto group = model_.groups()[i];
        actions_->add_action(name, [this, group] { model_.setGroup(group->name()); });
        menu->append(SidebarContextMenu::plainLabel(group->name()),
                     std::string("editor.").append(name));
    }
    insert_action_group("editor", actions_);
    chooseGroup_.set_icon_name(SidebarIcons::iconName(SidebarIcons::kChevronDown));
    chooseGroup_.set_has_frame(false);
    chooseGroup_.set_tooltip_text("Choose an existing group");
    chooseGroup_.set_menu_model(menu);
    row.append(chooseGroup_);
}

// Puts the model's values into the fields that differ, without feeding them back.
void HostEditorView::showModel() {
    showing_ = true;
    auto show = [](Gtk::Entry& entry, const std::string& text) {
        if (entry.get_text().raw() != text) entry.set_text(text);
    };
    show(quickAdd_, model_.quickAdd());
    show(name_, model_.name());
    show(hostname_, model_.hostname());
    show(username_, model_.username());
    show(group_, model_.group());
    if (HostEditorModel::parsePortText(port_.get_text().raw()) != model_.port())
        port_.set_text(std::to_string(model_.port()));
    if (notes_.get_buffer()->get_text().raw() != model_.notes())
        notes_.get_buffer()->set_text(model_.notes());
    auto problem = model_.problem();
    problem_.set_text(problem.value_or(""));
    problem_.set_visible(problem.has_value());
    confirmButton().set_sensitive(model_.canSave());
    showing_ = false;
}

void HostEditorView::confirm() { saveAndFinish(model_); }

}  // namespace quorvel
