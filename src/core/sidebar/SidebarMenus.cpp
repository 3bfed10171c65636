/*
 * Builds the sidebar's menus as lists of items whose actions run later, when chosen. Each action
 * captures the model by reference and its host, group or snippet by shared_ptr, so the object
 * stays valid for as long as the menu does. The model's bound state is read only when an action
 * runs.
 */
#include "core/sidebar/SidebarMenus.h"

#include "base/Translation.h"
#include "core/sidebar/SidebarModel.h"
#include "core/store/HostGroup.h"
#include "core/store/ModelContext.h"
#include "core/store/SSHHost.h"
#include "core/store/Snippet.h"
#include "core/tabstate/WindowUIState.h"

namespace quorvel {

SidebarMenu SidebarMenus::groupSubmenu(const std::shared_ptr<SSHHost>& host) const {
    SidebarMenu items;
    // The model itself is captured, not these menus, so the model must outlive every action built
    // here.
    auto& model = model_;
    // The group choices are a snapshot of the groups at the moment the menu is built.
    for (const auto& group : model.groups())
        items.push_back(
            SidebarMenuItem::action(group->name(), [host, group] { host->setGroup(group); }));
    // The divider is added only when there are groups for it to set apart from New Group….
    if (!model.groups().empty()) items.push_back(SidebarMenuItem::divider());
    items.push_back(SidebarMenuItem::action(_("New Group…"), [&model, host] {
        model.uiState().setGroupEditor(GroupEditorTask::create(host));
    }));
    // Offered only when the library shows the host in a group.
    if (model.library().shownGroup(*host))
        items.push_back(
            SidebarMenuItem::action(_("Remove from Group"), [host] { host->setGroup(nullptr); }));
    return items;
}

SidebarMenu SidebarMenus::hostContextMenu(const std::shared_ptr<SSHHost>& host) const {
    auto& model = model_;
    // Delete is marked destructive and goes through deleteLater, so the host leaves the lists with
    // an undo offer rather than at once.
    return {
        SidebarMenuItem::action(_("Connect in New Tab"), [&model, host] { model.openHost(host); }),
        SidebarMenuItem::action(_("Edit…"), [&model, host] { model.editHost(host); }),
        SidebarMenuItem::submenu(_("Group"), groupSubmenu(host)),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action(
            _("Delete"), [&model, host] { model.deleteLater(host); }, true),
    };
}

SidebarMenu SidebarMenus::groupMenu(const std::shared_ptr<HostGroup>& group) const {
    auto& model = model_;
    // New Group… here opens the editor with no host, unlike the host menu's, which passes the host
    // along.
    return {
        SidebarMenuItem::action(
            _("New Group…"),
            [&model] { model.uiState().setGroupEditor(GroupEditorTask::create()); }),
        SidebarMenuItem::action(
            _("Rename Group…"),
            [&model, group] { model.uiState().setGroupEditor(GroupEditorTask::rename(group)); }),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action(
            _("Delete Group"), [&model, group] { model.deleteLater(group); }, true),
    };
}

SidebarMenu SidebarMenus::ungroupedMenu() const {
    auto& model = model_;
    return {SidebarMenuItem::action(
        _("New Group…"), [&model] { model.uiState().setGroupEditor(GroupEditorTask::create()); })};
}

SidebarMenu SidebarMenus::snippetContextMenu(const std::shared_ptr<Snippet>& snippet) const {
    auto& model = model_;
    // Copy Command reads the command when chosen, so an edit made while the menu is open is what
    // gets copied.
    return {
        SidebarMenuItem::action(_("Insert in Terminal"),
                                [&model, snippet] { model.insert(snippet); }),
        SidebarMenuItem::action(_("Copy Command"),
                                [&model, snippet] { model.copyText(snippet->command()); }),
        SidebarMenuItem::action(_("Edit…"), [&model, snippet] { model.editSnippet(snippet); }),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action(
            _("Delete"), [&model, snippet] { model.deleteLater(snippet); }, true),
    };
}

SidebarMenu SidebarMenus::addMenu() const {
    auto& model = model_;
    // These go through the model, which first switches to the tab the new object belongs to.
    return {
        SidebarMenuItem::action(_("New Host…"), [&model] { model.newHost(); }),
        SidebarMenuItem::action(_("New Group…"), [&model] { model.newGroup(); }),
        SidebarMenuItem::divider(),
        SidebarMenuItem::action(_("New Snippet…"), [&model] { model.newSnippet(); }),
    };
}

}  // namespace quorvel
